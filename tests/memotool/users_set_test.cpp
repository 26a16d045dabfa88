// memotool users set: the given fields of a live record changed in place, every other
// byte of the record (and the whole index) left as the host wrote it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/user_block.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "dram/dram.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"
#include "support/byte_image.h"

namespace {

// 79 letters: the whole key, as no zero byte ends the name field before the key's end.
const std::string key = [] {
    std::string key;
    for (int i = 0; i < 79; ++i) key += static_cast<char>('A' + i % 26);
    return key;
}();

// A live record with every other byte set: the key at the name, a pattern elsewhere.
std::string full_record() {
    std::string record(512, '\0');
    for (size_t i = 1; i < record.size(); ++i) record[i] = static_cast<char>(i % 255 + 1);
    record.replace(1, key.size(), key);
    return record;
}

class UsersSet : public ::testing::Test {
protected:
    // The record is filed through the record manager (which files the key's hash and
    // zeroes the hash field's high half), then written over whole.
    void SetUp() override {
        ASSERT_EQ(run_in_process({"users", "create", dir.path()}).exit_code, 0);
        DramBlock block = user_file_block(dir.path());
        ASSERT_EQ(DRAM(dram_code_open, block.get()), 0);
        std::memcpy(block->USER_REC, full_record().data(), 512);
        std::memcpy(block->STRING_KEY, key.data(), key.size());
        ASSERT_EQ(DRAM(dram_code_add, block.get()), 0);
        block.reset();
        write_record(full_record());
    }
    void write_record(const std::string& record) { write_file(dir / "_USER.CTL", std::string(512, '\0') + record); }
    std::string record() const { return read_file(dir / "_USER.CTL").substr(512); }
    std::string idx() const { return read_file(dir / "_USER.IDX"); }
    RunResult set(std::vector<std::string> options, const std::string& name = key) {
        std::vector<std::string> args = {"users", "set", dir.path(), name};
        args.insert(args.end(), options.begin(), options.end());
        return run_in_process(args);
    }
    TempDir dir;
};

TEST_F(UsersSet, ChangesOnlyTheGivenFieldsByteForByte) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::pair<size_t, std::string>> changed;   // offset, bytes
    } cases[] = {
        {{"--level", "X"}, {{177, std::string("X\0\0\0", 4)}}},
        {{"--caller-no", "0x01020304"}, {{184, "\x04\x03\x02\x01"}}},
        {{"--upload-k", "70000"}, {{231, std::string("\x70\x11\x01\0", 4)}}},
        {{"--upload-files", "258"}, {{235, "\x02\x01"}}},
        {{"--download-k", "0"}, {{237, std::string(4, '\0')}}},
        {{"--download-files", "65535"}, {{241, "\xff\xff"}}},
        {{"--not-banned"}, {{70, std::string(1, '\0')}}},
        {{"--banned"}, {{70, "\x01"}}},
        {{"--level", "A", "--download-files", "7", "--not-banned", "--file", "_USER"},
         {{177, std::string("A\0\0\0", 4)}, {241, std::string("\x07\0", 2)}, {70, std::string(1, '\0')}}},
    };
    const std::string index = idx();
    for (const auto& c : cases) {
        write_record(full_record());
        // The name is found in any case of a-z, as the host finds it.
        std::string lower = key;
        for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
        RunResult r = set(c.options, lower);
        EXPECT_EQ(r.exit_code, 0) << c.options[0] << "\n" << r.out;
        EXPECT_EQ(r.out, "changed " + lower + " (record 1)\n");
        std::string expected = full_record();
        for (const auto& [offset, bytes] : c.changed) expected.replace(offset, bytes.size(), bytes);
        EXPECT_TRUE(record() == expected) << c.options[0];
        EXPECT_TRUE(idx() == index) << c.options[0];
    }
}

// The index files the name's hash, not the caller number: a changed caller number is
// found by the read by hash at once.
TEST_F(UsersSet, ANewCallerNumberIsFoundByHash) {
    // The hash of the slot that leads to record 1 (the record's own hash field holds the pattern).
    const std::string index = idx();
    const auto* slots = reinterpret_cast<const uint8_t*>(index.data());
    std::string hash;
    for (size_t at = 6; at + 6 <= index.size(); at += 6) {
        if (get_u16(slots + at + 4) == 1) hash = std::to_string(get_u16(slots + at + 2));
    }
    ASSERT_FALSE(hash.empty());
    ASSERT_EQ(set({"--caller-no", "4242"}).exit_code, 0);
    RunResult found = run_in_process({"users", "find", dir.path(), hash, "4242"});
    EXPECT_EQ(found.exit_code, 0) << found.out;
    EXPECT_NE(found.out.find("caller-no:      4242\n"), std::string::npos);
}

TEST_F(UsersSet, RefusalsSayWhy) {
    ASSERT_EQ(run_in_process({"users", "add", dir.path(), "Gone", "--deleted"}).exit_code, 0);
    const std::string before = read_file(dir / "_USER.CTL");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{"Nobody", "--level", "A"}, 1, "memotool: no record named Nobody\n"},
        {{"gone", "--level", "A"}, 1, "memotool: gone is deleted (record 2); users undelete restores it\n"},
        {{"Gone"}, 2, "memotool: users set needs a field to change\n"},
        {{"Gone", "--deleted"}, 2, "memotool: unknown option --deleted\n"},
        {{"Gone", "--append"}, 2, "memotool: unknown option --append\n"},
        {{"Gone", "--upload-files", "65536"}, 2, "memotool: bad number for --upload-files\n"},
        {{"Gone", "--level", ""}, 2, "memotool: --level takes one character\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"users", "set", dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, c.status) << c.line;
        EXPECT_EQ(r.err.substr(0, c.line.size()), c.line);
    }
    EXPECT_TRUE(read_file(dir / "_USER.CTL") == before);
}

TEST_F(UsersSet, ALockedPairIsToldAndLeftAlone) {
    Holder other(dir / "_USER.CTL", 0, 512);
    SeamGuard seams;
    seams.install_fake_clock();
    RunResult r = set({"--level", "A"});
    other.let_go();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "memotool: waiting for the lock on " + (dir / "_USER.CTL") + ", held by another program...\n"
                     "memotool: the user file " + (dir / "_USER.CTL") + " is locked by another program; try again later\n");
    EXPECT_TRUE(record() == full_record());
    expect_gives_back({{"users", "set", dir.path(), key, "--level", "B"}, 0}, {dir / "_USER.CTL", dir / "_USER.IDX"});
}

// Another program deletes the record between the look-up and set's own lock: the
// record read again under the lock is not the one looked up, and nothing is written.
TEST_F(UsersSet, ARecordChangedBeforeTheLockIsLeftAlone) {
    SeamGuard seams;
    static int data_region_locks;
    data_region_locks = 0;
    dos_seam.fcntl = [](int fd, int command, struct flock* lock) {
        if (lock->l_type == F_WRLCK && lock->l_start == 0 && lock->l_len == 512 && ++data_region_locks == 2) {
            EXPECT_EQ(pwrite(fd, "\x01", 1, 512), 1);
        }
        return dos_real_seams.fcntl(fd, command, lock);
    };
    RunResult r = set({"--level", "A"});
    EXPECT_EQ(data_region_locks, 2);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "memotool: the record of " + key + " was changed by another program; try again\n");
    EXPECT_TRUE(record() == "\x01" + full_record().substr(1));
}

}  // namespace
