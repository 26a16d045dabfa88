// Growth and reorganisation of the index, the swap of the files, and what other
// holders of the pair see afterwards.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "dram/dram_fixture.h"

namespace {

using IndexRebuild = PairTest;

int pauses = 0;
void COUNT_PAUSE(unsigned) { ++pauses; }

TEST_F(IndexRebuild, SizeOutsideTheTableGrowsToTheNextPrime) {
    OPEN_PAIR(std::string(512, '\0'), EMPTY_INDEX(1000, 750));
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(SLOTS(), 2017);
    EXPECT_EQ(COUNT(), 751);
    EXPECT_EQ(fcb->PROBE.HASH_MAX, 2017);
    EXPECT_EQ(READ_USER(fcb, "abc"), 0);
}

TEST_F(IndexRebuild, LargestTableIsNotGrown) {
    OPEN_PAIR(std::string(512, '\0'), EMPTY_INDEX(65521, 50000));
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(SLOTS(), 65521);
    EXPECT_EQ(COUNT(), 50001);
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
    ASSERT_EQ(ADD_USER(fcb, "def"), 0);
    EXPECT_EQ(READ_USER(fcb, "abc"), 0);
}

// An index with a live entry, a deleted one and a re-used one, each off its home slot.
class Reorganise : public IndexRebuild {
protected:
    void SetUp() override {
        IndexRebuild::SetUp();
        live = HASH_OF("LIVE");
        gone = HASH_OF("GONE");
        std::string idx = EMPTY_INDEX(503, 3);
        PUT_SLOT(&idx, static_cast<uint16_t>((live % 503 + 1) % 503), ENTRY(0, 0, live, 1));
        PUT_SLOT(&idx, static_cast<uint16_t>((gone % 503 + 1) % 503), ENTRY(1, 0, gone, 2));
        PUT_SLOT(&idx, 400, ENTRY(1, 1, 4321, 1));
        old_index = idx;
        OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("Live") + USER_IMAGE("Gone", 0, 1), idx);
    }
    uint16_t live = 0;
    uint16_t gone = 0;
    std::string old_index;
};

TEST_F(Reorganise, DropsReUsedEntriesAndPlacesTheRestAtHome) {
    write_file(dir / "_USER.BAK", "an older backup");
    write_file(dir / "_USER.NDX", "left over from an interrupted rebuild");
    ASSERT_EQ(DRAM(DRAM_CODE_REORG, fcb), 0);
    std::string idx = INDEX();
    ASSERT_EQ(idx.size(), 3024u);
    std::string expected = EMPTY_INDEX(503, 3);
    PUT_SLOT(&expected, live % 503, ENTRY(0, 0, live, 1));
    PUT_SLOT(&expected, gone % 503, ENTRY(1, 0, gone, 2));
    EXPECT_EQ(idx, expected);
    EXPECT_EQ(read_file(dir / "_USER.BAK"), old_index);
    EXPECT_FALSE(file_exists(dir / "_USER.NDX"));
    EXPECT_EQ(READ_USER(fcb, "live"), 0);
    EXPECT_EQ(READ_USER(fcb, "gone"), 1);
}

TEST_F(Reorganise, TemporaryIndexThatCannotBeMadeLeavesTheOldOne) {
    make_dirs(dir / "_USER.NDX");   // not a file: every create of it is refused
    pauses = 0;
    DOS_SEAM.pause_ms = COUNT_PAUSE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\r\n\nERROR: unable to create: " + std::string(fcb->DRAM_PATH) + "_USER.NDX\r\n\n");
    EXPECT_EQ(pauses, 31 + 1) << "31 pauses between 32 attempts, and the report's";
    EXPECT_EQ(INDEX(), old_index);
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
    EXPECT_TRUE(DOS_SAME_FILE(fcb->IDX_HANDLE, IDX()));
}

int writes_left = 0;
long FULL_AFTER_SOME(int handle, const void* buffer, unsigned count) {
    if (writes_left-- <= 0) return 0;
    return DOS_RAW_WRITE(handle, buffer, count);
}

TEST_F(Reorganise, NewIndexNotWrittenWholeIsRemoved) {
    // The empty table (one write) fails, or the first placed entry (after the header).
    for (int room : {0, 2}) {
        writes_left = room;
        DOS_SEAM.raw_write = FULL_AFTER_SOME;
        EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), -1) << room;
        DOS_SEAM.raw_write = DOS_RAW_WRITE;
        EXPECT_EQ(INDEX(), old_index);
        EXPECT_FALSE(file_exists(dir / "_USER.NDX"));
        EXPECT_TRUE(DOS_SAME_FILE(fcb->IDX_HANDLE, IDX()));
    }
}

// Written whole but not on disk: the flush of the new index fails.
TEST_F(Reorganise, NewIndexThatCannotBeFlushedIsRemoved) {
    DOS_SEAM.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), -1);
    EXPECT_EQ(INDEX(), old_index);
    EXPECT_FALSE(file_exists(dir / "_USER.NDX"));
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
    EXPECT_TRUE(DOS_SAME_FILE(fcb->IDX_HANDLE, IDX()));
}

TEST_F(IndexRebuild, ReorganiseOnAClosedBlockTouchesNothing) {
    EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), -1);
    EXPECT_FALSE(file_exists(IDX()));
}

TEST_F(IndexRebuild, EntriesCompetingForASlotKeepTheOrderOfTheirOldSlots) {
    uint16_t first = HASH_OF("P0");
    std::string other = KEY_WHERE("Q", [&](uint16_t h) { return h % 503 == first % 503 && h != first; });
    uint16_t second = HASH_OF(other);
    std::string idx = EMPTY_INDEX(503, 2);
    PUT_SLOT(&idx, 20, ENTRY(0, 0, first, 1));
    PUT_SLOT(&idx, 10, ENTRY(0, 0, second, 2));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("P0") + USER_IMAGE(other), idx);
    ASSERT_EQ(DRAM(DRAM_CODE_REORG, fcb), 0);
    std::string now = INDEX();
    EXPECT_EQ(SLOT(now, first % 503), ENTRY(0, 0, second, 2)) << "from the lower old slot";
    HASH_PROBE probe{};
    probe.HASH_CRC = first;
    probe.HASH_MAX = 503;
    START_HASH(probe);
    NEXT_HASH(probe);
    EXPECT_EQ(SLOT(now, probe.HASH_VALUE), ENTRY(0, 0, first, 1));
    EXPECT_EQ(READ_USER(fcb, "p0"), 0);
    EXPECT_EQ(READ_USER(fcb, other), 0);
}

TEST_F(IndexRebuild, GrowthThatCannotMakeTheNewIndexStillAdds) {
    OPEN_PAIR(std::string(512, '\0'), EMPTY_INDEX(503, 377));
    make_dirs(dir / "_USER.NDX");
    DOS_SEAM.pause_ms = COUNT_PAUSE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ADD_USER(fcb, "abc"), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SLOTS(), 503);
    EXPECT_EQ(COUNT(), 378);
    EXPECT_EQ(READ_USER(fcb, "abc"), 0);
}

TEST_F(IndexRebuild, GrowthUnderLocksReleasesEveryRegion) {
    fcb->RECORD_LOCKING = 1;
    OPEN_PAIR(std::string(512, '\0'), EMPTY_INDEX(503, 377));
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(SLOTS(), 2017);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(fcb->IDX_LOCK_ACTIVE, 0);
    int dat = DOS_OPEN(CTL(), DOS_READ_WRITE);
    int idx = DOS_OPEN(IDX(), DOS_READ_WRITE);
    EXPECT_EQ(DOS_LOCK(dat, 0, 512), DOS_LOCK_DONE);
    EXPECT_EQ(DOS_LOCK(idx, 0, 6), DOS_LOCK_DONE);
    DOS_CLOSE(dat);
    DOS_CLOSE(idx);
}

// Runs BODY in a child process and waits for it; true when the child ended with 0.
bool IN_CHILD(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(IndexRebuild, AnotherProcessHoldingThePairFindsEveryRecordAfterARebuild) {
    CREATE_PAIR();
    ASSERT_EQ(ADD_USER(fcb, "Before"), 0);
    std::string path = dir.path() + "/";
    ASSERT_TRUE(IN_CHILD([&] {
        DRAM_FCB* other = USER_BLOCK(path);
        if (DRAM(DRAM_CODE_OPEN, other) != 0) return 1;
        for (int n = 1; n <= 400; ++n) {
            if (ADD_USER(other, "User " + std::to_string(n)) != 0) return 2;
        }
        if (DRAM(DRAM_CODE_REORG, other) != 0) return 3;
        DRAM(DRAM_CODE_CLOSE, other);
        return 0;
    }));
    EXPECT_EQ(SLOTS(), 2017);
    EXPECT_EQ(READ_USER(fcb, "before"), 0);
    for (int n = 1; n <= 400; ++n) EXPECT_EQ(READ_USER(fcb, "user " + std::to_string(n)), 0) << n;
    ASSERT_EQ(ADD_USER(fcb, "After"), 0);
    EXPECT_EQ(COUNT(), 402);
}

}  // namespace
