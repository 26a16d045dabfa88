// How the record manager goes through its index: the add's search for deleted space
// and a rebuild each read the table in one pass and write the same bytes as a slow
// reference made here, entry by entry; a lookup makes only the calls it needs.
#include <fcntl.h>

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
        index = EMPTY_INDEX(503, 6);
        PUT_SLOT(&index, 40, ENTRY(1, 1, 11, 1));
        PUT_SLOT(&index, 41, ENTRY(0, 0, 12, 1));
        PUT_SLOT(&index, 61, ENTRY(1, 0, 22, 2));
        PUT_SLOT(&index, 101, ENTRY(1, 1, 33, 4));
        PUT_SLOT(&index, 102, ENTRY(0, 0, 34, 4));
        PUT_SLOT(&index, 250, ENTRY(1, 0, 44, 3));
        PUT_SLOT(&index, 403, ENTRY(0x80, 0, 55, 5));
        PUT_SLOT(&index, 500, ENTRY(1, 0, 66, 6));
        data = std::string(512, '\0');
        for (int n = 1; n <= 6; ++n) data += USER_IMAGE("Gone " + std::to_string(n), 0, 1);
        OPEN_PAIR(data, index);
    }
    // A key whose home slot is empty and none of TAKEN: its probe ends there at once.
    std::string KEY_AT_AN_EMPTY_HOME(const std::string& prefix, const std::vector<uint16_t>& taken) {
        return KEY_WHERE(prefix, [&](uint16_t h) {
            for (uint16_t slot : taken) if (h % 503 == slot) return false;
            return true;
        });
    }
    std::string index;
    std::string data;
};

TEST_F(DeletedSpace, AddsTakeTheFirstDeletedEntriesInSlotOrderThenAppend) {
    std::vector<uint16_t> taken = {40, 41, 61, 101, 102, 250, 403, 500};
    struct EXPECTED_ADD {
        uint16_t SCANNED_SLOT;   // the deleted entry marked re-used; 0 for an append
        uint16_t RECORD;
    };
    const EXPECTED_ADD adds[] = {{61, 2}, {250, 3}, {403, 5}, {500, 6}, {0, 7}};
    for (const EXPECTED_ADD& add : adds) {
        std::string name = KEY_AT_AN_EMPTY_HOME("New ", taken);
        uint16_t hash = HASH_OF(name);
        taken.push_back(hash % 503);
        ASSERT_EQ(ADD_USER(fcb, name), 0) << name;
        if (add.SCANNED_SLOT != 0) {
            index.replace(SLOT_OFFSET(add.SCANNED_SLOT) + 1, 1, 1, '\1');
        } else {
            index = ENTRY(0, 0, 7, 0) + index.substr(IDX_RECORD_SIZE);
        }
        PUT_SLOT(&index, hash % 503, ENTRY(0, 0, hash, add.RECORD));
        std::string record = USER_IMAGE(name);
        if (add.RECORD * 512u < data.size()) data.replace(add.RECORD * 512u, 512, record);
        else data += record;
        EXPECT_EQ(INDEX(), index) << name;
        EXPECT_EQ(DATA(), data) << name;
    }
}

// ---- Rebuilds ----

// The rebuilt table as the old one is turned into it entry by entry: the header kept,
// then every live or deleted entry, in the order of its old slot, in the first empty
// slot of its probe sequence in the new table.
std::string REFERENCE_REBUILD(const std::string& old_index, uint16_t slots) {
    std::string rebuilt = old_index.substr(0, IDX_RECORD_SIZE) + std::string(slots * 6u, '\0');
    uint16_t old_slots = static_cast<uint16_t>(old_index.size() / IDX_RECORD_SIZE - 1);
    for (uint16_t s = 0; s < old_slots; ++s) {
        IDX_RECORD entry;
        IDX_FROM_BYTES(&entry, reinterpret_cast<const uint8_t*>(old_index.data()) + SLOT_OFFSET(s));
        if (entry.HASH_PTR == 0 || entry.HASH_RE_USED != 0) continue;
        HASH_PROBE probe{};
        probe.HASH_CRC = entry.HASH_CODE;
        probe.HASH_MAX = slots;
        START_HASH(probe);
        while (SLOT(rebuilt, probe.HASH_VALUE).substr(4) != std::string(2, '\0')) {
            if (NEXT_HASH(probe) == 0) return "no room";
        }
        PUT_SLOT(&rebuilt, probe.HASH_VALUE, SLOT(old_index, s));
    }
    return rebuilt;
}

// SLOTS slots, ENTRIES of them filled at random places with random hashes (many
// sharing a home slot), about one in five deleted and one in ten re-used; the header
// counts one record more, so that any add grows a table filled to three quarters.
std::string BUSY_INDEX(uint16_t slots, uint16_t entries) {
    std::mt19937 random(slots);
    std::string index = EMPTY_INDEX(slots, static_cast<uint16_t>(entries + 1));
    for (uint16_t n = 1; n <= entries;) {
        uint16_t slot = static_cast<uint16_t>(random() % slots);
        if (SLOT(index, slot) != ENTRY(0, 0, 0, 0)) continue;
        unsigned kind = random() % 10;
        uint16_t hash = static_cast<uint16_t>(random() % 4 == 0 ? random() % 64 : random());
        PUT_SLOT(&index, slot, ENTRY(kind >= 7 ? 1 : 0, kind == 9 ? 1 : 0, hash, n++));
    }
    return index;
}

struct REBUILD_CASE {
    const char* WHAT;
    uint16_t SLOTS;
    uint16_t ENTRIES;
    bool GROWTH;   // an add that passes three quarters; else a reorganisation
    uint16_t NEW_SLOTS;
};

class Rebuild : public PairTest, public ::testing::WithParamInterface<REBUILD_CASE> {};

TEST_P(Rebuild, WritesTheSameTableAsTheReference) {
    const REBUILD_CASE& c = GetParam();
    std::string old_index = BUSY_INDEX(c.SLOTS, c.ENTRIES);
    OPEN_PAIR(std::string(512u * (c.ENTRIES + 1u), '\0'), old_index);
    if (c.GROWTH) {
        ASSERT_EQ(ADD_USER(fcb, "The add that grows it"), 0);
        old_index = read_file(dir / "_USER.BAK");   // as the add left it
    } else {
        ASSERT_EQ(DRAM(DRAM_CODE_REORG, fcb), 0);
        ASSERT_EQ(read_file(dir / "_USER.BAK"), old_index);
    }
    ASSERT_EQ(SLOTS(), c.NEW_SLOTS);
    EXPECT_TRUE(INDEX() == REFERENCE_REBUILD(old_index, c.NEW_SLOTS)) << c.WHAT;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Rebuild,
    ::testing::Values(REBUILD_CASE{"growth from the first size", 503, 377, true, 2017},
                      REBUILD_CASE{"growth to the largest size", 32749, 24562, true, 65521},
                      REBUILD_CASE{"reorganisation", 2017, 1500, false, 2017}));

// ---- System calls ----

std::vector<std::string> calls;

long COUNTED_RAW_READ(int handle, void* buffer, unsigned count) {
    calls.push_back("read " + std::to_string(count));
    return DOS_REAL_SEAMS.raw_read(handle, buffer, count);
}
long COUNTED_RAW_WRITE(int handle, const void* buffer, unsigned count) {
    calls.push_back("write " + std::to_string(count));
    return DOS_REAL_SEAMS.raw_write(handle, buffer, count);
}
off_t COUNTED_LSEEK(int fd, off_t offset, int whence) {
    calls.push_back("lseek");
    return DOS_REAL_SEAMS.lseek(fd, offset, whence);
}
int COUNTED_FCNTL(int fd, int command, struct flock* lock) {
    calls.push_back("fcntl");
    return DOS_REAL_SEAMS.fcntl(fd, command, lock);
}
int COUNTED_FSTAT(int fd, struct stat* st) {
    calls.push_back("fstat");
    return DOS_REAL_SEAMS.fstat(fd, st);
}
int COUNTED_STAT(const char* path, struct stat* st) {
    calls.push_back("stat");
    return DOS_REAL_SEAMS.stat(path, st);
}
int COUNTED_FSTATAT(int dir_fd, const char* name, struct stat* st, int flags) {
    calls.push_back("fstatat");
    return DOS_REAL_SEAMS.fstatat(dir_fd, name, st, flags);
}
int COUNTED_OPEN(const char* path, int flags, mode_t mode) {
    calls.push_back("open");
    return DOS_REAL_SEAMS.open(path, flags, mode);
}

// From here on every system call of these kinds is noted in CALLS.
void COUNT_CALLS() {
    calls.clear();
    DOS_SEAM.raw_read = COUNTED_RAW_READ;
    DOS_SEAM.raw_write = COUNTED_RAW_WRITE;
    DOS_SEAM.lseek = COUNTED_LSEEK;
    DOS_SEAM.fcntl = COUNTED_FCNTL;
    DOS_SEAM.fstat = COUNTED_FSTAT;
    DOS_SEAM.stat = COUNTED_STAT;
    DOS_SEAM.fstatat = COUNTED_FSTATAT;
    DOS_SEAM.open = COUNTED_OPEN;
}

using Calls = std::vector<std::string>;

class SystemCalls : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        fcb->RECORD_LOCKING = 1;
        CREATE_PAIR();
        ASSERT_EQ(ADD_USER(fcb, "Sam Sample"), 0);
        COUNT_CALLS();
    }
};

// The data-file region; the check that the index was not swapped (the handle's file
// and the name's); the index header region; the entry and the record; the unlocks.
TEST_F(SystemCalls, LookupReadsTheEntryAndTheRecordUnderItsRegions) {
    EXPECT_EQ(READ_USER(fcb, "sam sample"), 0);
    EXPECT_EQ(calls, (Calls{"fcntl", "fstat", "stat", "fcntl", "lseek", "read 6", "lseek", "read 512", "fcntl",
                            "fcntl"}));
}

// The search for deleted space, which finds none here, reads the whole table once.
TEST_F(SystemCalls, AddReadsTheTableInOnePass) {
    EXPECT_EQ(ADD_USER(fcb, "Other"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "read 3018"), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("read", 0) == 0; }),
              3)
        << "the header, the home slot and the table";
}

// The growth writes the new empty table (2018 entries) in writes of at most 64 KB.
TEST_F(SystemCalls, GrowthWritesTheEmptyTableInLargeWrites) {
    for (int n = 0; n < 377; ++n) ASSERT_EQ(ADD_USER(fcb, "User " + std::to_string(n)), 0);
    ASSERT_EQ(SLOTS(), 2017);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write 12108"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write 6"), 377 * 2 + 1 + 378)
        << "each add's entry and header, the new header and the moved entries";
}

}  // namespace
