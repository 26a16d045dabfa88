// How the record manager goes through its index: the add's search for deleted space
// and a rebuild each read the table in one pass and write the same bytes as a slow
// reference made here, entry by entry; a lookup makes only the calls it needs.
#include <fcntl.h>
#include <sys/mman.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dram/dram_fixture.h"

namespace {

// ---- The search for deleted space ----

// Slots 40 and 101 hold re-used entries, which are passed over (their records went to
// the entries at 41 and 102); 61, 250, 403 and 500 deleted ones, given out in slot
// order; records 1 to 6 are deleted. The deleted entries sit at each place of an
// entry within four, and in the last run of slots.
class DeletedSpace : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        index = empty_index(503, 6);
        put_slot(&index, 40, entry_image(1, 1, 11, 1));
        put_slot(&index, 41, entry_image(0, 0, 12, 1));
        put_slot(&index, 61, entry_image(1, 0, 22, 2));
        put_slot(&index, 101, entry_image(1, 1, 33, 4));
        put_slot(&index, 102, entry_image(0, 0, 34, 4));
        put_slot(&index, 250, entry_image(1, 0, 44, 3));
        put_slot(&index, 403, entry_image(0x80, 0, 55, 5));
        put_slot(&index, 500, entry_image(1, 0, 66, 6));
        data = std::string(512, '\0');
        for (int n = 1; n <= 6; ++n) data += user_image("Gone " + std::to_string(n), 0, 1);
        open_pair(data, index);
    }
    // A key whose home slot is empty and none of TAKEN: its probe ends there at once.
    std::string key_at_an_empty_home(const std::string& prefix, const std::vector<uint16_t>& taken) {
        return key_where(prefix, [&](uint16_t h) {
            for (uint16_t slot : taken) if (h % 503 == slot) return false;
            return true;
        });
    }
    std::string index;
    std::string data;
};

TEST_F(DeletedSpace, AddsTakeTheFirstDeletedEntriesInSlotOrderThenAppend) {
    std::vector<uint16_t> taken = {40, 41, 61, 101, 102, 250, 403, 500};
    struct ExpectedAdd {
        uint16_t scanned_slot;   // the deleted entry marked re-used; 0 for an append
        uint16_t record;
    };
    const ExpectedAdd adds[] = {{61, 2}, {250, 3}, {403, 5}, {500, 6}, {0, 7}};
    for (const ExpectedAdd& add : adds) {
        std::string name = key_at_an_empty_home("New ", taken);
        uint16_t hash = hash_of(name);
        taken.push_back(hash % 503);
        ASSERT_EQ(add_user(fcb, name), 0) << name;
        if (add.scanned_slot != 0) {
            index.replace(slot_offset(add.scanned_slot) + 1, 1, 1, '\1');
        } else {
            index = entry_image(0, 0, 7, 0) + index.substr(idx_record_size);
        }
        put_slot(&index, hash % 503, entry_image(0, 0, hash, add.record));
        std::string record = user_image(name);
        if (add.record * 512u < data.size()) data.replace(add.record * 512u, 512, record);
        else data += record;
        EXPECT_EQ(index_image(), index) << name;
        EXPECT_EQ(data_image(), data) << name;
    }
}

// ---- Rebuilds ----

// The rebuilt table as the old one is turned into it entry by entry: the header kept,
// then every live or deleted entry, in the order of its old slot, in the first empty
// slot of its probe sequence in the new table.
std::string reference_rebuild(const std::string& old_index, uint16_t slots) {
    std::string rebuilt = old_index.substr(0, idx_record_size) + std::string(slots * 6u, '\0');
    uint16_t old_slots = static_cast<uint16_t>(old_index.size() / idx_record_size - 1);
    for (uint16_t s = 0; s < old_slots; ++s) {
        IDX_RECORD entry;
        idx_from_bytes(&entry, reinterpret_cast<const uint8_t*>(old_index.data()) + slot_offset(s));
        if (entry.HASH_PTR == 0 || entry.HASH_RE_USED != 0) continue;
        HashProbe probe{};
        probe.HASH_CRC = entry.HASH_CODE;
        probe.HASH_MAX = slots;
        START_HASH(probe);
        while (slot_image(rebuilt, probe.HASH_VALUE).substr(4) != std::string(2, '\0')) {
            if (NEXT_HASH(probe) == 0) return "no room";
        }
        put_slot(&rebuilt, probe.HASH_VALUE, slot_image(old_index, s));
    }
    return rebuilt;
}

// SLOTS slots, ENTRIES of them filled at random places with random hashes (many
// sharing a home slot), about one in five deleted and one in ten re-used; the header
// counts one record more, so that any add grows a table filled to three quarters.
std::string busy_index(uint16_t slots, uint16_t entries) {
    std::mt19937 random(slots);
    std::string index = empty_index(slots, static_cast<uint16_t>(entries + 1));
    for (uint16_t n = 1; n <= entries;) {
        uint16_t slot = static_cast<uint16_t>(random() % slots);
        if (slot_image(index, slot) != entry_image(0, 0, 0, 0)) continue;
        unsigned kind = random() % 10;
        uint16_t hash = static_cast<uint16_t>(random() % 4 == 0 ? random() % 64 : random());
        put_slot(&index, slot, entry_image(kind >= 7 ? 1 : 0, kind == 9 ? 1 : 0, hash, n++));
    }
    return index;
}

struct RebuildCase {
    const char* what;
    uint16_t slots;
    uint16_t entries;
    bool growth;   // an add that passes three quarters; else a reorganisation
    uint16_t new_slots;
};

class Rebuild : public PairTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Rebuild, WritesTheSameTableAsTheReference) {
    const RebuildCase& c = GetParam();
    std::string old_index = busy_index(c.slots, c.entries);
    open_pair(std::string(512u * (c.entries + 1u), '\0'), old_index);
    if (c.growth) {
        ASSERT_EQ(add_user(fcb, "The add that grows it"), 0);
        old_index = read_file(dir / "_USER.BAK");   // as the add left it
    } else {
        ASSERT_EQ(DRAM(dram_code_reorg, fcb), 0);
        ASSERT_EQ(read_file(dir / "_USER.BAK"), old_index);
    }
    ASSERT_EQ(slot_count(), c.new_slots);
    EXPECT_TRUE(index_image() == reference_rebuild(old_index, c.new_slots)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Rebuild,
    ::testing::Values(RebuildCase{"growth from the first size", 503, 377, true, 2017},
                      RebuildCase{"growth to the largest size", 32749, 24562, true, 65521},
                      RebuildCase{"reorganisation", 2017, 1500, false, 2017}));

// ---- System calls ----

std::vector<std::string> calls;

long counted_raw_read(int handle, void* buffer, unsigned count) {
    calls.push_back("read " + std::to_string(count));
    return dos_real_seams.raw_read(handle, buffer, count);
}
long counted_raw_write(int handle, const void* buffer, unsigned count) {
    calls.push_back("write " + std::to_string(count));
    return dos_real_seams.raw_write(handle, buffer, count);
}
ssize_t counted_pread(int fd, void* buffer, size_t count, off_t offset) {
    calls.push_back("pread " + std::to_string(count));
    return dos_real_seams.pread(fd, buffer, count, offset);
}
long counted_raw_write_at(int handle, int64_t offset, const void* buffer, unsigned count) {
    calls.push_back("pwrite " + std::to_string(count));
    return dos_real_seams.raw_write_at(handle, offset, buffer, count);
}
ssize_t counted_read(int fd, void* buffer, size_t count) {
    calls.push_back("read");
    return dos_real_seams.read(fd, buffer, count);
}
off_t counted_lseek(int fd, off_t offset, int whence) {
    calls.push_back("lseek");
    return dos_real_seams.lseek(fd, offset, whence);
}
int counted_fcntl(int fd, int command, struct flock* lock) {
    calls.push_back("fcntl");
    return dos_real_seams.fcntl(fd, command, lock);
}
int counted_fstat(int fd, struct stat* st) {
    calls.push_back("fstat");
    return dos_real_seams.fstat(fd, st);
}
int counted_stat(const char* path, struct stat* st) {
    calls.push_back("stat");
    return dos_real_seams.stat(path, st);
}
int counted_fstatat(int dir_fd, const char* name, struct stat* st, int flags) {
    calls.push_back("fstatat");
    return dos_real_seams.fstatat(dir_fd, name, st, flags);
}
int counted_open(const char* path, int flags, mode_t mode) {
    calls.push_back("open");
    return dos_real_seams.open(path, flags, mode);
}

// From here on every system call of these kinds is noted in CALLS.
void count_calls() {
    calls.clear();
    dos_seam.raw_read = counted_raw_read;
    dos_seam.raw_write = counted_raw_write;
    dos_seam.pread = counted_pread;
    dos_seam.raw_write_at = counted_raw_write_at;
    dos_seam.lseek = counted_lseek;
    dos_seam.read = counted_read;
    dos_seam.fcntl = counted_fcntl;
    dos_seam.fstat = counted_fstat;
    dos_seam.stat = counted_stat;
    dos_seam.fstatat = counted_fstatat;
    dos_seam.open = counted_open;
}

using Calls = std::vector<std::string>;

class SystemCalls : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        fcb->RECORD_LOCKING = 1;
        create_pair();
        ASSERT_EQ(add_user(fcb, "Sam Sample"), 0);
        count_calls();
    }
};

// The data-file region; the check that the index was not swapped; the index header
// region; the entry and the record; the unlocks. Once an add has watched the index's
// writes, the check reads the watch's queue; when that tells of a write, or where
// there is no watch, it compares the handle's file with the name's: by the name's path
// until the name has been found twice, then by the name in the directory it was found
// in. The entry is read through the mapping of the index that an add made, while
// nothing has been told since, else read.
TEST_F(SystemCalls, LookupReadsTheEntryAndTheRecordUnderItsRegions) {
    const auto written_by_another = [this] {
        std::string index = index_image();
        write_file(idx_path(), index);
    };
    const auto reopened = [this] {
        DRAM(dram_code_close, fcb);
        ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
    };
    struct Step {
        const char* name;
        std::function<void()> before;
        Calls calls;
    };
    const Step steps[] = {
        {"watched (from the second add), quiet", [this] { ASSERT_EQ(add_user(fcb, "Second User"), 0); },
         {"fcntl", "read", "fcntl", "pread 512", "fcntl", "fcntl"}},
        {"a write told", written_by_another, {"fcntl", "read", "fstatat", "fcntl", "pread 6", "pread 512", "fcntl", "fcntl"}},
        {"quiet again", [] {}, {"fcntl", "read", "fcntl", "pread 6", "pread 512", "fcntl", "fcntl"}},
        {"reopened: no watch, no mapping", reopened, {"fcntl", "fstat", "stat", "fcntl", "pread 6", "pread 512", "fcntl", "fcntl"}},
        {"the name found twice", [] {}, {"fcntl", "fstat", "stat", "open", "fcntl", "pread 6", "pread 512", "fcntl", "fcntl"}},
        {"the name in its directory", [] {}, {"fcntl", "fstatat", "fcntl", "pread 6", "pread 512", "fcntl", "fcntl"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        calls.clear();
        EXPECT_EQ(read_user(fcb, "sam sample"), 0);
        EXPECT_EQ(calls, step.calls);
    }
}

// The search for deleted space, which finds none here, looks at the table through the
// mapping of the index and reads none of it; where the index cannot be mapped it reads
// the table once, in one block at this size.
TEST_F(SystemCalls, AddReadsTheTableInOnePassWhereItIsNotMapped) {
    const auto preads = [] {
        return std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("pread", 0) == 0; });
    };
    EXPECT_EQ(add_user(fcb, "Other"), 0);
    EXPECT_EQ(preads(), 0) << "the header and the home slot through the mapping";
    dos_seam.mmap = [](void*, size_t, int, int, int, off_t) {
        errno = ENOMEM;
        return MAP_FAILED;
    };
    DRAM(dram_code_close, fcb);
    ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
    calls.clear();
    EXPECT_EQ(add_user(fcb, "Third"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pread 3018"), 1);
    EXPECT_EQ(preads(), 3) << "the header, the home slot and the table";
}

// The add looks at the files' state once: the two lengths that the damage check takes
// and the add uses, also for the mapping of the index. The index-swap check reads
// the queue of the watch that the second add made.
TEST_F(SystemCalls, AddTakesEachLengthOnce) {
    ASSERT_EQ(add_user(fcb, "Other"), 0);
    calls.clear();
    EXPECT_EQ(add_user(fcb, "Third"), 0);
    Calls looks;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(looks), [](const std::string& c) { return c.find("stat") != std::string::npos; });
    EXPECT_EQ(looks, (Calls{"fstat", "fstat"}));
}

// The growth writes the new empty table (2018 entries) in writes of at most 64 KB.
TEST_F(SystemCalls, GrowthWritesTheEmptyTableInLargeWrites) {
    for (int n = 0; n < 377; ++n) ASSERT_EQ(add_user(fcb, "User " + std::to_string(n)), 0);
    ASSERT_EQ(slot_count(), 2017);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write 12108"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pwrite 6"), 377 * 2 + 1 + 378)
        << "each add's entry and header, the new header and the moved entries";
}

}  // namespace
