// Growth and reorganisation of the index, the swap of the files, and what other
// holders of the pair see afterwards.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "dram/dram_fixture.h"

namespace {

using IndexRebuild = PairTest;

int pauses = 0;
void count_pause(unsigned) { ++pauses; }

// No operation makes an index of another size: such an index is damaged, and the add
// refuses it rather than growing it.
TEST_F(IndexRebuild, SizeOutsideTheTableIsNotGrown) {
    // 750 is three quarters of 1000, so one more entry would call for growth if the size were
    // accepted.
    open_pair(std::string(512, '\0'), empty_index(1000, 750));
    EXPECT_EQ(add_user(fcb, "abc"), -1);
    EXPECT_EQ(fcb->refusal, dram_refusal_damaged);
    EXPECT_EQ(slot_count(), 1000);
    // A rebuild keeps the old index as _USER.BAK, so its absence shows that no swap took place.
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
}

TEST_F(IndexRebuild, LargestTableIsNotGrown) {
    // 50000 is already past three quarters of 65521 (about 49140), so it is the size and not the
    // count that holds growth back.
    open_pair(std::string(512, '\0'), empty_index(65521, 50000));
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    EXPECT_EQ(slot_count(), 65521);
    EXPECT_EQ(count(), 50001);
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
    ASSERT_EQ(add_user(fcb, "def"), 0);
    EXPECT_EQ(read_user(fcb, "abc"), 0);
}

// An index with a live entry, a deleted one and a re-used one, each off its home slot.
class Reorganise : public IndexRebuild {
protected:
    void SetUp() override {
        IndexRebuild::SetUp();
        live = hash_of("LIVE");
        gone = hash_of("GONE");
        std::string idx = empty_index(503, 3);
        // The outer modulo takes slot 502 on to 0. A probe that meets an empty home slot stops
        // there, so the later reads by name depend on the entry being moved home.
        put_slot(&idx, static_cast<uint16_t>((live % 503 + 1) % 503), entry_image(0, 0, live, 1));
        put_slot(&idx, static_cast<uint16_t>((gone % 503 + 1) % 503), entry_image(1, 0, gone, 2));
        // Points at record 1, as the live entry does; if it were carried over, that record would
        // have two entries.
        put_slot(&idx, 400, entry_image(1, 1, 4321, 1));
        old_index = idx;
        open_pair(std::string(512, '\0') + user_image("Live") + user_image("Gone", 0, 1), idx);
    }
    uint16_t live = 0;
    uint16_t gone = 0;
    std::string old_index;
};

TEST_F(Reorganise, DropsReUsedEntriesAndPlacesTheRestAtHome) {
    write_file(dir / "_USER.BAK", "an older backup");
    // Both leftovers must give way: the backup ends as the index just replaced, and the temporary
    // file is gone.
    write_file(dir / "_USER.NDX", "left over from an interrupted rebuild");
    ASSERT_EQ(DRAM(dram_code_reorg, fcb), 0);
    std::string idx = index_image();
    // The header and 503 slots of 6 bytes each: 504 * 6 = 3024.
    ASSERT_EQ(idx.size(), 3024u);
    // The header's count of 3 is kept as it was, though two entries remain once the re-used one is
    // dropped.
    std::string expected = empty_index(503, 3);
    put_slot(&expected, live % 503, entry_image(0, 0, live, 1));
    put_slot(&expected, gone % 503, entry_image(1, 0, gone, 2));
    EXPECT_EQ(idx, expected);
    EXPECT_EQ(read_file(dir / "_USER.BAK"), old_index);
    EXPECT_FALSE(file_exists(dir / "_USER.NDX"));
    EXPECT_EQ(read_user(fcb, "live"), 0);
    EXPECT_EQ(read_user(fcb, "gone"), 1);
}

TEST_F(Reorganise, TemporaryIndexThatCannotBeMadeLeavesTheOldOne) {
    make_dirs(dir / "_USER.NDX");   // not a file: every create of it is refused
    pauses = 0;
    dos_seam.pause_ms = count_pause;
    testing::internal::CaptureStdout();
    EXPECT_EQ(DRAM(dram_code_reorg, fcb), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\r\n\nERROR: unable to create: " + std::string(fcb->DRAM_PATH) + "_USER.NDX\r\n\n");
    EXPECT_EQ(pauses, 31 + 1) << "31 pauses between 32 attempts, and the report's";
    EXPECT_EQ(index_image(), old_index);
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
    EXPECT_TRUE(dos_same_file(fcb->IDX_HANDLE, idx_path()));
}

int writes_left = 0;
long full_after_some(int handle, const void* buffer, unsigned count) {
    if (writes_left-- <= 0) return 0;
    return dos_raw_write(handle, buffer, count);
}
long full_after_some_at(int handle, int64_t offset, const void* buffer, unsigned count) {
    if (writes_left-- <= 0) return 0;
    return dos_raw_write_at(handle, offset, buffer, count);
}

TEST_F(Reorganise, NewIndexNotWrittenWholeIsRemoved) {
    // The empty table (one write) fails, or the first placed entry (after the header).
    for (int room : {0, 2}) {
        writes_left = room;
        dos_seam.raw_write = full_after_some;
        dos_seam.raw_write_at = full_after_some_at;
        EXPECT_EQ(DRAM(dram_code_reorg, fcb), -1) << room;
        dos_seam.raw_write = dos_raw_write;
        dos_seam.raw_write_at = dos_raw_write_at;
        EXPECT_EQ(index_image(), old_index);
        EXPECT_FALSE(file_exists(dir / "_USER.NDX"));
        EXPECT_TRUE(dos_same_file(fcb->IDX_HANDLE, idx_path()));
    }
}

// Written whole but not on disk: the flush of the new index fails.
TEST_F(Reorganise, NewIndexThatCannotBeFlushedIsRemoved) {
    dos_seam.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(DRAM(dram_code_reorg, fcb), -1);
    EXPECT_EQ(index_image(), old_index);
    EXPECT_FALSE(file_exists(dir / "_USER.NDX"));
    EXPECT_FALSE(file_exists(dir / "_USER.BAK"));
    EXPECT_TRUE(dos_same_file(fcb->IDX_HANDLE, idx_path()));
}

TEST_F(IndexRebuild, ReorganiseOnAClosedBlockTouchesNothing) {
    EXPECT_EQ(DRAM(dram_code_reorg, fcb), -1);
    EXPECT_FALSE(file_exists(idx_path()));
}

TEST_F(IndexRebuild, EntriesCompetingForASlotKeepTheOrderOfTheirOldSlots) {
    uint16_t first = hash_of("P0");
    std::string other = key_where("Q", [&](uint16_t h) { return h % 503 == first % 503 && h != first; });
    uint16_t second = hash_of(other);
    std::string idx = empty_index(503, 2);
    put_slot(&idx, 20, entry_image(0, 0, first, 1));
    // Record 2 gets the lower old slot, so slot order and record order disagree: the rebuild takes
    // slot 10 first, and P0 from slot 20 has to step on.
    put_slot(&idx, 10, entry_image(0, 0, second, 2));
    open_pair(std::string(512, '\0') + user_image("P0") + user_image(other), idx);
    ASSERT_EQ(DRAM(dram_code_reorg, fcb), 0);
    std::string now = index_image();
    EXPECT_EQ(slot_image(now, first % 503), entry_image(0, 0, second, 2)) << "from the lower old slot";
    HashProbe probe{};
    probe.HASH_CRC = first;
    probe.HASH_MAX = 503;
    START_HASH(probe);
    NEXT_HASH(probe);
    EXPECT_EQ(slot_image(now, probe.HASH_VALUE), entry_image(0, 0, first, 1));
    EXPECT_EQ(read_user(fcb, "p0"), 0);
    EXPECT_EQ(read_user(fcb, other), 0);
}

TEST_F(IndexRebuild, GrowthThatCannotMakeTheNewIndexStillAdds) {
    // 377 entries are just under three quarters of 503 (377.25); the add makes 378 and so tries to
    // grow.
    open_pair(std::string(512, '\0'), empty_index(503, 377));
    // A directory in the temporary index's place refuses its create. The growth is given up, but
    // the add stands in the table of 503 slots.
    make_dirs(dir / "_USER.NDX");
    dos_seam.pause_ms = count_pause;
    testing::internal::CaptureStdout();
    EXPECT_EQ(add_user(fcb, "abc"), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(slot_count(), 503);
    EXPECT_EQ(count(), 378);
    EXPECT_EQ(read_user(fcb, "abc"), 0);
}

TEST_F(IndexRebuild, GrowthUnderLocksReleasesEveryRegion) {
    fcb->RECORD_LOCKING = 1;
    open_pair(std::string(512, '\0'), empty_index(503, 377));
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    EXPECT_EQ(slot_count(), 2017);
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
    EXPECT_EQ(fcb->IDX_LOCK_ACTIVE, 0);
    // Fresh handles ask for the first 512 bytes of the data file and the 6-byte index header; the
    // add must have left neither locked.
    int dat = dos_open(ctl_path(), dos_read_write);
    int idx = dos_open(idx_path(), dos_read_write);
    EXPECT_EQ(dos_lock(dat, 0, 512), dos_lock_done);
    EXPECT_EQ(dos_lock(idx, 0, 6), dos_lock_done);
    dos_close(dat);
    dos_close(idx);
}

// Runs BODY in a child process and waits for it; true when the child ended with 0.
bool in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    // _exit keeps the child from going on into the remaining tests and from flushing stdio buffers
    // or running exit handlers inherited from the parent.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(IndexRebuild, AnotherProcessHoldingThePairFindsEveryRecordAfterARebuild) {
    create_pair();
    ASSERT_EQ(add_user(fcb, "Before"), 0);
    std::string path = dir.path() + "/";
    // A failed expectation in the child would be noted in the child's own copy of memory, so the
    // body tells of failure by its return value.
    ASSERT_TRUE(in_child([&] {
        DramFcb* other = user_block(path);
        if (DRAM(dram_code_open, other) != 0) return 1;
        // With "Before" already there, the 377th of these adds makes 378 entries and grows the
        // table to 2017 slots. With the reorganisation, that makes two swaps behind the parent's
        // open block.
        for (int n = 1; n <= 400; ++n) {
            if (add_user(other, "User " + std::to_string(n)) != 0) return 2;
        }
        if (DRAM(dram_code_reorg, other) != 0) return 3;
        DRAM(dram_code_close, other);
        return 0;
    }));
    EXPECT_EQ(slot_count(), 2017);
    // The parent opened its index before the first swap, so this read has to notice the change and
    // turn to the file that now has the name.
    EXPECT_EQ(read_user(fcb, "before"), 0);
    for (int n = 1; n <= 400; ++n) EXPECT_EQ(read_user(fcb, "user " + std::to_string(n)), 0) << n;
    ASSERT_EQ(add_user(fcb, "After"), 0);
    EXPECT_EQ(count(), 402);
}

}  // namespace
