// One posting step called in this process: a write that fails at each of its three
// writes (text block, control record, log line) ends the run as documented, and
// every early end gives back the base's and the log's locks and handles.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <stdlib.h>

#include "common/lock_tracker.h"
#include "common/run_step.h"
#include "common/seam_guard.h"
#include "platform/dos_file.h"
#include "posting/control_record_append.h"
#include "posting/host_fixture.h"

namespace {

const char ctl[] = "MSGS/GENERAL/MESSAGE.CTL";
const char text[] = "MSGS/GENERAL/ZUMSGS/00001.MES";
const char log[] = "ZU/LOGS/MEMOCAST.LOG";

// Open descriptors of this process, to show that an early end leaks none.
// True when a handle of its own can lock the whole file now; a file not there is free.
bool lockable(const std::string& path) { return !file_exists(path) || whole_file_free(path); }

// The writes of the step, at the position or at an offset, counted; the FAIL_AT-th
// one writes nothing, as on a full disk. At the log's write the base must still be
// locked.
int writes = 0;
int fail_at = 0;
std::string base_file;
bool base_locked_at_log = false;
bool write_goes_on() {
    ++writes;
    if (writes == 3) base_locked_at_log = !lockable(base_file);
    return writes != fail_at;
}
long counting_write(int handle, const void* bytes, unsigned count) {
    return write_goes_on() ? dos_raw_write(handle, bytes, count) : 0;
}
long counting_write_at(int handle, int64_t offset, const void* bytes, unsigned count) {
    return write_goes_on() ? dos_raw_write_at(handle, offset, bytes, count) : 0;
}

// The flushes of files (not directories), by the number of writes made before each;
// FAIL_FLUSH makes them fail, FAIL_FLUSH_AT only the one so numbered, from 1.
std::vector<int> flushed_after;
bool fail_flush = false;
int fail_flush_at = 0;
int counting_fsync(int handle) {
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
        flushed_after.push_back(writes);
        if (fail_flush || static_cast<int>(flushed_after.size()) == fail_flush_at) {
            errno = EIO;
            return -1;
        }
    }
    return dos_real_seams.fsync(handle);
}

class PostingStep : public ::testing::Test {
protected:
    PostingStep() {
        run.DOSSHARE = 1;
        run.paths.ZUPATH = "C:\\ZU\\";
        run.paths.LANPATH = "C:\\ZU\\LAN\\";
        run.paths.BBSPATH = "C:\\ZU\\BBS\\";
        run.paths.ZULOG = "C:\\ZU\\LOGS\\MEMOCAST.LOG";
        run.caller.FNAME = "SAM";
        run.caller.LNAME = "SAMPLE";
        run.message = {.CTL_TEXT_FILE = "C:\\TEXTS\\HELLO.TXT", .CTL_MSG_BASE = "C:\\MSGS\\GENERAL",
                       .FROM = "SYSOP", .TO = "SAM SAMPLE", .ABOUT = "Hello", .SEC = "PUB", .NET = "000/000"};
        base_file = tree.root / ctl;
        writes = 0;
        fail_at = 0;
        base_locked_at_log = false;
        flushed_after.clear();
        fail_flush = false;
        fail_flush_at = 0;
        dos_seam.raw_write = counting_write;
        dos_seam.raw_write_at = counting_write_at;
        dos_seam.fsync = counting_fsync;
    }
    SeamGuard seams;
    HostTree tree;
    ScopedEnv drive{"MEMOCAST_DRIVE_C", tree.root.path().c_str()};
    RunContext run;
};

TEST_F(PostingStep, PostsUnderTheBaseLockAndGivesBothLocksBack) {
    int descriptors = open_descriptors();
    LockTracker locks;
    StepResult r = run_step([&] { ADD_RECORD_TO_MESSAGE_CTL(run); });
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(writes, 3);
    EXPECT_TRUE(base_locked_at_log) << "the log line is written while the base is locked";
    EXPECT_EQ(flushed_after, (std::vector<int>{1, 2}))
        << "the text block reaches the disk before its record, and the record before the log line";
    EXPECT_EQ(records_of(tree.file(ctl)).size(), 1u);
    EXPECT_NE(tree.log(), "");
    EXPECT_TRUE(locks.holds_nothing()) << locks.held();
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(PostingStep, AWriteThatFailsEndsTheRunAsDocumented) {
    struct Case {
        int fail_at;         // the write that fails; 0: the text block's flush fails
        int code;
        std::string names;   // the file the error line names
        bool posted;         // the record and its block stay (only the log failed)
    };
    const Case cases[] = {
        {0, 99, "C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES", false},
        {1, 99, "C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES", false},
        {2, 99, "C:\\MSGS\\GENERAL\\MESSAGE.CTL", false},
        {3, 1, "C:\\ZU\\LOGS\\MEMOCAST.LOG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        // The fresh tree's user file is made with flushes and writes that must not fail.
        fail_flush = false;
        fail_at = 0;
        HostTree fresh;
        ScopedEnv fresh_drive("MEMOCAST_DRIVE_C", fresh.root.path().c_str());
        base_file = fresh.root / ctl;
        writes = 0;
        fail_at = c.fail_at;
        fail_flush = c.fail_at == 0;
        int descriptors = open_descriptors();
        LockTracker locks;
        StepResult r = run_step([&] { ADD_RECORD_TO_MESSAGE_CTL(run); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "MEMOCAST: Unable to write, file left as it was => " + c.names + " \a\n");
        EXPECT_EQ(records_of(fresh.file(ctl)).size(), c.posted ? 1u : 0u);
        EXPECT_EQ(file_exists(fresh.root / text), c.posted);
        EXPECT_EQ(fresh.log(), "");
        EXPECT_TRUE(locks.holds_nothing()) << "a lock outlived the step: " << locks.held();
        EXPECT_EQ(open_descriptors(), descriptors);
    }
}

// A posting that fails after it cut off what killed posters and a power loss left (a
// lost record, half a record, a block no record holds) and marked a record lost
// before a kept one puts those bytes back: the base is as it was before.
TEST_F(PostingStep, AFailedWriteAfterTheCutsPutsTheCutBytesBack) {
    const std::string som = "\x18SOM";
    for (int failing : {0, 1, 2, 3}) {
        SCOPED_TRACE(failing);
        // The fresh tree's user file is made with flushes and writes that must not fail.
        fail_flush = false;
        fail_at = 0;
        HostTree fresh;
        ScopedEnv fresh_drive("MEMOCAST_DRIVE_C", fresh.root.path().c_str());
        fresh.add_base("MSGS/GENERAL",
                       ctl_record(1) + std::string(128, '\0') + ctl_record(3) + std::string(128, '\0') +
                           ctl_record(4, "DEAD").substr(0, 64));
        write_file(fresh.root / text, "\r\n" + som + "0\r\nheld\r\n\r\n" + som + "2\r\nheld\r\n\r\n" + som +
                                          "3\r\ndead poster's\r\n");
        const auto before = fresh.snapshot();
        base_file = fresh.root / ctl;
        writes = 0;
        fail_at = failing;
        fail_flush = failing == 0;
        StepResult r = run_step([&] { ADD_RECORD_TO_MESSAGE_CTL(run); });
        EXPECT_EQ(r.code, 99);
        EXPECT_TRUE(r.out.starts_with("MEMOCAST: Unable to write, file left as it was => ")) << r.out;
        EXPECT_EQ(fresh.snapshot(), before);
    }
}

}  // namespace

// A batch whose third message is refused, by its base's area before the lock or by a
// block under its marker in its text file under the lock, posts the two before it,
// as posting them one by one would, and then ends the run with the refusal.
TEST_F(PostingStep, ARefusalInsideABatchEndsTheRunAfterTheMessagesBeforeIt) {
    const std::string som = "\r\n\x18SOM";
    struct Case {
        const char* base;
        const char* refused_sec;  // the privacy of the third message
        std::string out;
    };
    const Case cases[] = {
        {"PRIVATE", "PUB", "MEMOCAST: "},
        {"GENERAL", "PUB",
         "MEMOCAST: Damaged, holds a text under this message's marker that no record names => "
         "C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES \a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        HostTree fresh;
        ScopedEnv fresh_drive("MEMOCAST_DRIVE_C", fresh.root.path().c_str());
        const std::string dir = std::string("MSGS/") + c.base;
        // Records 1 and 2; the block under message 5's marker stays before record 2's.
        fresh.add_base(dir, ctl_record(1) + ctl_record(2));
        write_file(fresh.root / (dir + "/ZUMSGS/00001.MES"),
                   som + "0\r\none\r\n" + som + "4\r\nstray\r\n" + som + "1\r\ntwo\r\n");
        base_file = fresh.root / (dir + "/MESSAGE.CTL");
        std::vector<QueuedGroup> batch(4, queued_group_of(run));
        for (QueuedGroup& group : batch) {
            group.message.CTL_MSG_BASE = std::string("C:\\MSGS\\") + c.base;
            group.message.SEC = "PRI";
        }
        batch[2].message.SEC = c.refused_sec;
        LockTracker locks;
        StepResult r = run_step([&] { post_into_base(run, batch); });
        EXPECT_EQ(r.code, 99);
        EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
        EXPECT_EQ(records_of(fresh.file(dir + "/MESSAGE.CTL")).size(), 4u);
        const std::string log_text = fresh.log();
        EXPECT_EQ(std::count(log_text.begin(), log_text.end(), '\n'), 2);
        EXPECT_TRUE(locks.holds_nothing()) << locks.held();
    }
}

// A batch of messages 9 to 21, which fill three text files, whose second or third
// cannot take its blocks (it cannot be made, or their write or flush fails) posts the
// messages of the files before it, records and log lines, and then ends the run, that
// file as it was and the third, made when the hold was prepared, removed again (also
// when its blocks were written before the second's flush failed). A write of the
// records that fails puts back every file and the control file.
TEST_F(PostingStep, ALaterTextFileThatFailsEndsTheRunAfterTheFilesBeforeIt) {
    const std::string som = "\r\n\x18SOM";
    struct Case {
        int fail_at;       // the write that fails: the blocks of file 2 or 3, 4 the records; 0 none
        bool blocked;      // a directory stands where the second file would be made
        const char* names; // the file the error line names
        size_t posted;     // the messages posted, records and log lines
        int fail_flush = 0;  // the flush that fails: of file 2 or 3; 0 none
    };
    const Case cases[] = {
        {2, false, "ZUMSGS\\00002.MES", 2},
        {0, true, "ZUMSGS\\00002.MES", 2},
        {3, false, "ZUMSGS\\00003.MES", 12},
        {4, false, "MESSAGE.CTL", 0},
        {0, false, "ZUMSGS\\00002.MES", 2, 2},
        {0, false, "ZUMSGS\\00003.MES", 12, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fail_at << " " << c.fail_flush);
        fail_at = 0;
        HostTree fresh;
        ScopedEnv fresh_drive("MEMOCAST_DRIVE_C", fresh.root.path().c_str());
        std::string records, blocks;
        for (uint16_t n = 1; n <= 8; ++n) {
            records += ctl_record(n);
            blocks += som + static_cast<char>('0' + n - 1) + "\r\nearlier\r\n";
        }
        fresh.add_base("MSGS/GENERAL", records);
        write_file(fresh.root / text, blocks);
        const std::string second = "MSGS/GENERAL/ZUMSGS/00002.MES";
        if (c.blocked) {
            ASSERT_EQ(mkdir((fresh.root / second).c_str(), 0755), 0);
        }
        base_file = fresh.root / ctl;
        writes = 0;
        fail_at = c.fail_at;
        flushed_after.clear();
        fail_flush_at = c.fail_flush;
        LockTracker locks;
        StepResult r = run_step([&] { post_into_base(run, std::vector<QueuedGroup>(13, queued_group_of(run))); });
        EXPECT_EQ(r.code, 99);
        EXPECT_TRUE(r.out.starts_with("MEMOCAST: ")) << r.out;
        EXPECT_NE(r.out.find(std::string("C:\\MSGS\\GENERAL\\") + c.names + " \a\n"), std::string::npos) << r.out;
        EXPECT_EQ(records_of(fresh.file(ctl)).size(), 8 + c.posted);
        EXPECT_EQ(fresh.file(text).find(som + "9\r\n") != std::string::npos, c.posted > 0) << "message 10's block";
        EXPECT_TRUE(c.posted > 0 || fresh.file(text) == blocks) << "the first file put back";
        EXPECT_EQ(file_exists(fresh.root / second), c.blocked || c.posted > 2);
        EXPECT_FALSE(file_exists(fresh.root / "MSGS/GENERAL/ZUMSGS/00003.MES"));
        const std::string log_text = fresh.log();
        EXPECT_EQ(static_cast<size_t>(std::count(log_text.begin(), log_text.end(), '\n')), c.posted);
        EXPECT_TRUE(locks.holds_nothing()) << locks.held();
    }
}
