// Chunked transfers with their retries, the lock routines, and what a record
// operation does when its region is held by someone else.
#include <algorithm>
#include "common/fake_clock.h"
#include "dram/dram_fixture.h"

namespace {

std::vector<unsigned> asked;   // the size of every raw transfer asked for
std::vector<unsigned> paused;  // every pause, in milliseconds
int failures_left = 0;         // raw transfers that fail before the real ones run

long LOGGED_READ(int handle, void* buffer, unsigned count) {
    asked.push_back(count);
    if (failures_left > 0) {
        --failures_left;
        return -1;
    }
    return DOS_RAW_READ(handle, buffer, count);
}

long LOGGED_WRITE(int handle, const void* buffer, unsigned count) {
    asked.push_back(count);
    if (failures_left > 0) {
        --failures_left;
        return -1;
    }
    return DOS_RAW_WRITE(handle, buffer, count);
}

void LOGGED_PAUSE(unsigned ms) { paused.push_back(ms); }

class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        asked.clear();
        paused.clear();
        failures_left = 0;
        DOS_SEAM.raw_read = LOGGED_READ;
        DOS_SEAM.raw_write = LOGGED_WRITE;
        DOS_SEAM.pause_ms = LOGGED_PAUSE;
        write_file(dir / "f", std::string(10000, 'x'));
        fd = DOS_OPEN(dir / "f", DOS_READ_WRITE);
    }
    void TearDown() override { DOS_CLOSE(fd); }
    TempDir dir;
    SeamGuard seams;
    int fd = -1;
    uint8_t buffer[12000] = {};
};

TEST_F(Transfers, ReadsInChunksOf4096AndWritesInChunksOf512) {
    EXPECT_EQ(READFILE(fd, buffer, 10000), 10000);
    EXPECT_EQ(asked, (std::vector<unsigned>{4096, 4096, 1808}));
    asked.clear();
    SEEKFILE(fd, 0, 0);
    EXPECT_EQ(WRITEFILE(fd, buffer, 1300), 1300);
    EXPECT_EQ(asked, (std::vector<unsigned>{512, 512, 276}));
}

TEST_F(Transfers, NothingAskedForAnEmptyTransfer) {
    EXPECT_EQ(READFILE(fd, buffer, 0), 0);
    EXPECT_EQ(WRITEFILE(fd, buffer, 0), 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Transfers, ReadNearTheEndGivesWhatIsThere) {
    SEEKFILE(fd, 9997, 0);
    EXPECT_EQ(READFILE(fd, buffer, 6), 3);
    EXPECT_EQ(READFILE(fd, buffer, 6), 0);
}

TEST_F(Transfers, FailedChunkIsRetriedAfter750Milliseconds) {
    failures_left = 2;
    EXPECT_EQ(READFILE(fd, buffer, 100), 100);
    EXPECT_EQ(paused, (std::vector<unsigned>{750, 750}));
    EXPECT_EQ(asked, (std::vector<unsigned>{100, 100, 100}));
}

TEST_F(Transfers, GiveUpAtTheThirtyFirstFailure) {
    for (bool reading : {true, false}) {
        asked.clear();
        paused.clear();
        failures_left = 1000;
        int16_t result = reading ? READFILE(fd, buffer, 100) : WRITEFILE(fd, buffer, 100);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(asked.size(), 31u);
        EXPECT_EQ(paused, std::vector<unsigned>(30, 750));
    }
}

long FULL_DISK(int, const void*, unsigned) { return 0; }

TEST_F(Transfers, WriteThatWritesNothingStops) {
    DOS_SEAM.raw_write = FULL_DISK;
    EXPECT_EQ(WRITEFILE(fd, buffer, 1300), 0);
    EXPECT_TRUE(paused.empty());
}

TEST_F(Transfers, SeekFailureAnswersMinusOne) {
    EXPECT_EQ(SEEKFILE(fd, 20000, 0), 0) << "past the end is no error";
    EXPECT_EQ(SEEKFILE(-1, 0, 0), -1);
}

class Locks : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        clock = &seams.install_fake_clock();
        CREATE_PAIR();
        ASSERT_EQ(ADD_USER(fcb, "Sam"), 0);
        holder = DOS_OPEN(CTL(), DOS_READ_WRITE);
        holder_idx = DOS_OPEN(IDX(), DOS_READ_WRITE);
    }
    void TearDown() override {
        DOS_CLOSE(holder);
        DOS_CLOSE(holder_idx);
        PairTest::TearDown();
    }
    FakeClock* clock = nullptr;
    int holder = -1;      // another handle on the data file, as another process has
    int holder_idx = -1;
};

TEST_F(Locks, LockingOffRecordsAndLocksNothing) {
    ASSERT_EQ(DOS_LOCK(holder, 0, 512), DOS_LOCK_DONE);
    EXPECT_EQ(LOCK_DAT(fcb, 0, 512), 0);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(READ_USER(fcb, "sam"), 0);
    fcb->DAT_LOCK_ACTIVE = 0;
    UNLOCK_DAT(fcb);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_TRUE(clock->pauses_ms().empty());
}

TEST_F(Locks, LockRecordsTheRegionAndReleasesIt) {
    fcb->RECORD_LOCKING = 1;
    EXPECT_EQ(LOCK_DAT(fcb, 0, 512), 0);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 1);
    EXPECT_EQ(fcb->DAT_LOCK_OFFSET, 0u);
    EXPECT_EQ(fcb->DAT_LOCK_LGTH, 512u);
    EXPECT_NE(DOS_LOCK(holder, 0, 512), DOS_LOCK_DONE);
    UNLOCK_DAT(fcb);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(DOS_LOCK(holder, 0, 512), DOS_LOCK_DONE);
}

// A region held throughout is asked for again for about 20 s, with short pauses.
TEST_F(Locks, HeldRegionIsAskedForAboutTwentySeconds) {
    ASSERT_EQ(DOS_LOCK(holder, 100, 10), DOS_LOCK_DONE);
    EXPECT_EQ(LOCK_G(fcb->DAT_HANDLE, 105, 1), -1);
    EXPECT_GE(clock->waited_ms(), 19900u);
    EXPECT_LT(clock->waited_ms(), 20100u);
    EXPECT_LE(*std::max_element(clock->pauses_ms().begin(), clock->pauses_ms().end()), 8u);
}

// The holder lets go after 3 s while the lock is being asked for again: the region
// is had within about 50 ms of its release.
TEST_F(Locks, HeldRegionIsHadOnceItsHolderLetsGo) {
    ASSERT_EQ(DOS_LOCK(holder, 100, 10), DOS_LOCK_DONE);
    uint64_t released_at = 0;
    clock->on_pause([&](std::size_t) {
        if (released_at == 0 && clock->waited_ms() >= 3000) {
            released_at = clock->waited_ms();
            DOS_UNLOCK(holder, 100, 10);
        }
    });
    EXPECT_EQ(LOCK_G(fcb->DAT_HANDLE, 105, 1), 0);
    EXPECT_LE(clock->waited_ms() - released_at, 50u);
    EXPECT_EQ(DOS_LOCK(holder, 105, 1), DOS_LOCK_RETRY);
}

TEST_F(Locks, RecordOperationFailsWhenItsRegionIsHeld) {
    fcb->RECORD_LOCKING = 1;
    struct {
        int HANDLE;
        uint32_t LENGTH;
    } regions[] = {{holder, 512}, {holder_idx, 6}};
    for (const auto& region : regions) {
        ASSERT_EQ(DOS_LOCK(region.HANDLE, 0, region.LENGTH), DOS_LOCK_DONE);
        std::string idx = INDEX();
        std::string data = DATA();
        EXPECT_EQ(READ_USER(fcb, "sam"), -1);
        EXPECT_EQ(ADD_USER(fcb, "abc"), -1);
        EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_NOT_LOCKED);
        SET_KEY(fcb, "sam");
        EXPECT_EQ(DRAM(DRAM_CODE_DELETE, fcb), -1);
        EXPECT_EQ(DRAM(DRAM_CODE_UNDELETE, fcb), -1);
        if (region.HANDLE == holder) {
            EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), -1);
        }
        EXPECT_EQ(INDEX(), idx);
        EXPECT_EQ(DATA(), data);
        EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
        EXPECT_EQ(fcb->IDX_LOCK_ACTIVE, 0);
        DOS_UNLOCK(region.HANDLE, 0, region.LENGTH);
        EXPECT_EQ(READ_USER(fcb, "sam"), 0);
    }
}

TEST_F(Locks, CloseReleasesRecordedRegions) {
    fcb->RECORD_LOCKING = 1;
    ASSERT_EQ(LOCK_DAT(fcb, 0, 512), 0);
    ASSERT_EQ(LOCK_IDX(fcb, 0, 6), 0);
    EXPECT_EQ(DRAM(DRAM_CODE_CLOSE, fcb), 0);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(fcb->IDX_LOCK_ACTIVE, 0);
    EXPECT_EQ(DOS_LOCK(holder, 0, 512), DOS_LOCK_DONE);
    EXPECT_EQ(DOS_LOCK(holder_idx, 0, 6), DOS_LOCK_DONE);
}

}  // namespace
