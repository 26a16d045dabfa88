// Chunked transfers with their retries, the lock routines, and what a record
// operation does when its region is held by someone else.
#include <algorithm>
#include "common/fake_clock.h"
#include "dram/dram_fixture.h"

namespace {

// The logging functions below are plain functions, so what they note is kept in these globals;
// SetUp clears them for each test.
std::vector<unsigned> asked;   // the size of every raw transfer asked for
std::vector<unsigned> paused;  // every pause, in milliseconds
// Counts down by one at each failed attempt; at 0 the loggers pass the call on to the real
// transfer.
int failures_left = 0;         // raw transfers that fail before the real ones run

// The size is noted before the outcome is decided, so a failed attempt appears in the list as well
// as the retry that follows it.
long logged_read(int handle, void* buffer, unsigned count) {
    asked.push_back(count);
    if (failures_left > 0) {
        --failures_left;
        return -1;
    }
    return dos_raw_read(handle, buffer, count);
}

long logged_write(int handle, const void* buffer, unsigned count) {
    asked.push_back(count);
    if (failures_left > 0) {
        --failures_left;
        return -1;
    }
    return dos_raw_write(handle, buffer, count);
}

// Stands in for the system call itself, so a failure has to set errno as well as return -1.
ssize_t logged_pread(int handle, void* buffer, size_t count, off_t offset) {
    asked.push_back(static_cast<unsigned>(count));
    if (failures_left > 0) {
        --failures_left;
        errno = EIO;
        return -1;
    }
    return dos_real_seams.pread(handle, buffer, count, offset);
}

long logged_write_at(int handle, int64_t offset, const void* buffer, unsigned count) {
    asked.push_back(count);
    if (failures_left > 0) {
        --failures_left;
        return -1;
    }
    return dos_raw_write_at(handle, offset, buffer, count);
}

void logged_pause(unsigned ms) { paused.push_back(ms); }

class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        asked.clear();
        paused.clear();
        failures_left = 0;
        dos_seam.raw_read = logged_read;
        dos_seam.raw_write = logged_write;
        dos_seam.pread = logged_pread;
        dos_seam.raw_write_at = logged_write_at;
        dos_seam.pause_ms = logged_pause;
        // 10000 bytes is no multiple of either chunk size, so a whole read ends in a short chunk.
        write_file(dir / "f", std::string(10000, 'x'));
        fd = dos_open(dir / "f", dos_read_write);
    }
    void TearDown() override { dos_close(fd); }
    TempDir dir;
    SeamGuard seams;
    int fd = -1;
    uint8_t buffer[12000] = {};
};

// The last chunk is the remainder: 10000 - 2 * 4096 = 1808 for the read, 1300 - 2 * 512 = 276 for
// the write. The seek back to 0 is needed because the read left the position at the end of the
// file.
TEST_F(Transfers, ReadsInChunksOf4096AndWritesInChunksOf512) {
    EXPECT_EQ(READFILE(fd, buffer, 10000), 10000);
    EXPECT_EQ(asked, (std::vector<unsigned>{4096, 4096, 1808}));
    asked.clear();
    SEEKFILE(fd, 0, 0);
    EXPECT_EQ(WRITEFILE(fd, buffer, 1300), 1300);
    EXPECT_EQ(asked, (std::vector<unsigned>{512, 512, 276}));
}

// The same chunks and retries at an offset, without a seek.
TEST_F(Transfers, PositionedTransfersKeepTheChunksAndRetries) {
    EXPECT_EQ(read_at(fd, 100, buffer, 9900), 9900);
    EXPECT_EQ(asked, (std::vector<unsigned>{4096, 4096, 1708}));
    asked.clear();
    // One failure makes the first 512 bytes be asked for twice, with one pause between; the chunks
    // after it go through at once, which gives three 512s before the 276.
    failures_left = 1;
    EXPECT_EQ(write_at(fd, 9000, buffer, 1300), 1300);
    EXPECT_EQ(asked, (std::vector<unsigned>{512, 512, 512, 276}));
    EXPECT_EQ(paused, (std::vector<unsigned>{750}));
    EXPECT_EQ(dos_seek(fd, 0, dos_from_current), 0) << "the position stays";
    // The write runs from 9000 to 10300, past the old end at 10000, so the file grows by 300
    // bytes.
    EXPECT_EQ(read_file(dir / "f").size(), 10300u);
}

TEST_F(Transfers, NothingAskedForAnEmptyTransfer) {
    EXPECT_EQ(READFILE(fd, buffer, 0), 0);
    EXPECT_EQ(WRITEFILE(fd, buffer, 0), 0);
    EXPECT_TRUE(asked.empty());
}

// Only 3 of the 6 bytes lie before the end at 10000. A short count, and then 0 at the end itself,
// are results and not failures.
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

// The first try and 30 retries make 31 attempts. There are only 30 pauses, since the last failure
// returns at once. The 1000 failures outlast the limit, so no real transfer runs, and both
// directions must give up at the same count.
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

// Answers as a write that took no bytes, which is different from the -1 of a failure.
long full_disk(int, const void*, unsigned) { return 0; }

// A result of 0 ends the transfer with the bytes written so far, here none, and without a pause.
// Only -1 is worth a retry; waiting on a full disk would hold the caller up for nothing.
TEST_F(Transfers, WriteThatWritesNothingStops) {
    dos_seam.raw_write = full_disk;
    EXPECT_EQ(WRITEFILE(fd, buffer, 1300), 0);
    EXPECT_TRUE(paused.empty());
}

TEST_F(Transfers, SeekFailureAnswersMinusOne) {
    EXPECT_EQ(SEEKFILE(fd, 20000, 0), 0) << "past the end is no error";
    EXPECT_EQ(SEEKFILE(-1, 0, 0), -1);
}

// Sets up a rival for the pair's regions: separate handles on the same two files, whose locks
// conflict with those taken through the block. The fake clock notes the waits, so that a test can
// check 20 seconds of retrying from its count.
class Locks : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        clock = &seams.install_fake_clock();
        create_pair();
        ASSERT_EQ(add_user(fcb, "Sam"), 0);
        holder = dos_open(ctl_path(), dos_read_write);
        holder_idx = dos_open(idx_path(), dos_read_write);
    }
    void TearDown() override {
        dos_close(holder);
        dos_close(holder_idx);
        PairTest::TearDown();
    }
    FakeClock* clock = nullptr;
    int holder = -1;      // another handle on the data file, as another process has
    int holder_idx = -1;
};

// The holder has the very region that is asked for, yet LOCK_DAT answers 0 and the read succeeds:
// with RECORD_LOCKING off no lock is tried, nothing is recorded in the block, and no time is spent
// waiting.
TEST_F(Locks, LockingOffRecordsAndLocksNothing) {
    ASSERT_EQ(dos_lock(holder, 0, 512), dos_lock_done);
    EXPECT_EQ(LOCK_DAT(fcb, 0, 512), 0);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(read_user(fcb, "sam"), 0);
    fcb->DAT_LOCK_ACTIVE = 0;
    UNLOCK_DAT(fcb);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_TRUE(clock->pauses_ms().empty());
}

// The block's fields say what UNLOCK_DAT has to release, and the second handle shows that the lock
// is real: it is refused while the region is held and gets it afterwards.
TEST_F(Locks, LockRecordsTheRegionAndReleasesIt) {
    fcb->RECORD_LOCKING = 1;
    EXPECT_EQ(LOCK_DAT(fcb, 0, 512), 0);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 1);
    EXPECT_EQ(fcb->DAT_LOCK_OFFSET, 0u);
    EXPECT_EQ(fcb->DAT_LOCK_LGTH, 512u);
    EXPECT_NE(dos_lock(holder, 0, 512), dos_lock_done);
    UNLOCK_DAT(fcb);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(dos_lock(holder, 0, 512), dos_lock_done);
}

// A region held throughout is asked for again for about 20 s, with short pauses.
TEST_F(Locks, HeldRegionIsAskedForAboutTwentySeconds) {
    ASSERT_EQ(dos_lock(holder, 100, 10), dos_lock_done);
    // Byte 105 lies inside the held range 100 to 109, so a partial overlap is enough to be
    // refused.
    EXPECT_EQ(LOCK_G(fcb->DAT_HANDLE, 105, 1), -1);
    EXPECT_GE(clock->waited_ms(), 19900u);
    EXPECT_LT(clock->waited_ms(), 20100u);
    EXPECT_LE(*std::max_element(clock->pauses_ms().begin(), clock->pauses_ms().end()), 8u);
}

// The holder lets go after 3 s while the lock is being asked for again: the region
// is had within about 50 ms of its release.
TEST_F(Locks, HeldRegionIsHadOnceItsHolderLetsGo) {
    ASSERT_EQ(dos_lock(holder, 100, 10), dos_lock_done);
    uint64_t released_at = 0;
    // Runs at each pause LOCK_G makes, which lets the holder release in the middle of the call on
    // a single thread. The test on released_at makes the release happen once and keeps the time it
    // happened.
    clock->on_pause([&](std::size_t) {
        if (released_at == 0 && clock->waited_ms() >= 3000) {
            released_at = clock->waited_ms();
            dos_unlock(holder, 100, 10);
        }
    });
    EXPECT_EQ(LOCK_G(fcb->DAT_HANDLE, 105, 1), 0);
    EXPECT_LE(clock->waited_ms() - released_at, 50u);
    // The holder is now the one refused, which shows that LOCK_G really took the byte.
    EXPECT_EQ(dos_lock(holder, 105, 1), dos_lock_retry);
}

// Each header region is held in turn: the first 512 bytes of the data file, then the first 6 of
// the index. Every operation tried must fail, leave both files as they were and leave no lock
// recorded in the block.
TEST_F(Locks, RecordOperationFailsWhenItsRegionIsHeld) {
    fcb->RECORD_LOCKING = 1;
    struct {
        int handle;
        uint32_t length;
    } regions[] = {{holder, 512}, {holder_idx, 6}};
    for (const auto& region : regions) {
        ASSERT_EQ(dos_lock(region.handle, 0, region.length), dos_lock_done);
        std::string idx = index_image();
        std::string data = data_image();
        EXPECT_EQ(read_user(fcb, "sam"), -1);
        EXPECT_EQ(add_user(fcb, "abc"), -1);
        EXPECT_EQ(fcb->refusal, dram_refusal_not_locked);
        // The refused add was for "abc", so the key is set again to a record that exists;
        // otherwise the delete could fail for want of a record and not for the lock.
        set_key(fcb, "sam");
        EXPECT_EQ(DRAM(dram_code_delete, fcb), -1);
        EXPECT_EQ(DRAM(dram_code_undelete, fcb), -1);
        if (region.handle == holder) {
            EXPECT_EQ(DRAM(dram_code_reorg, fcb), -1);
        }
        EXPECT_EQ(index_image(), idx);
        EXPECT_EQ(data_image(), data);
        EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
        EXPECT_EQ(fcb->IDX_LOCK_ACTIVE, 0);
        dos_unlock(region.handle, 0, region.length);
        // The same read succeeds once the region is free, so the failures above came from the lock
        // alone.
        EXPECT_EQ(read_user(fcb, "sam"), 0);
    }
}

// The regions are locked by hand and never unlocked, so only the close can have freed them for the
// other handles.
TEST_F(Locks, CloseReleasesRecordedRegions) {
    fcb->RECORD_LOCKING = 1;
    ASSERT_EQ(LOCK_DAT(fcb, 0, 512), 0);
    ASSERT_EQ(LOCK_IDX(fcb, 0, 6), 0);
    EXPECT_EQ(DRAM(dram_code_close, fcb), 0);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(fcb->IDX_LOCK_ACTIVE, 0);
    EXPECT_EQ(dos_lock(holder, 0, 512), dos_lock_done);
    EXPECT_EQ(dos_lock(holder_idx, 0, 6), dos_lock_done);
}

}  // namespace
