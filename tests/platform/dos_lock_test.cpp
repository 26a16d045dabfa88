#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/lock_tracker.h"
#include "common/seam_guard.h"
#include "platform/dos_file.h"
#include "platform_fixture.h"

namespace {

// The posters' whole-file length, the largest range the programs lock.
constexpr uint32_t whole_file = 0x7FFFFFFF;

class DosLockTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(drive.root / "MESSAGE.CTL", std::string(512, 'x')); }
    int open_ctl() {
        int h = dos_open("C:\\MESSAGE.CTL", dos_read_write);
        EXPECT_GE(h, 0);
        return h;
    }
    // The answer a fresh handle in another process gets for the range.
    DosLockResult lock_in_child(uint32_t offset, uint32_t length) {
        pid_t pid = fork();
        if (pid == 0) {
            int h = dos_open("C:\\MESSAGE.CTL", dos_read_write);
            _exit(h < 0 ? 100 : dos_lock(h, offset, length));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return static_cast<DosLockResult>(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    MappedDrive drive;
};

TEST_F(DosLockTest, SecondHandleIsRefusedUntilReleaseOrClose) {
    int holder = open_ctl();
    int other = open_ctl();
    ASSERT_EQ(dos_lock(holder, 0, whole_file), dos_lock_done);
    EXPECT_EQ(dos_lock(other, 100, 10), dos_lock_retry);
    EXPECT_EQ(dos_unlock(holder, 0, whole_file), dos_lock_done);
    EXPECT_EQ(dos_lock(other, 100, 10), dos_lock_done);

    // Exactly the given range: the neighbours stay free.
    EXPECT_EQ(dos_lock(holder, 99, 1), dos_lock_done);
    EXPECT_EQ(dos_lock(holder, 110, 1), dos_lock_done);
    EXPECT_EQ(dos_lock(holder, 109, 1), dos_lock_retry);

    dos_close(other);
    EXPECT_EQ(dos_lock(holder, 100, 10), dos_lock_done);
    dos_close(holder);
}

TEST_F(DosLockTest, SecondProcessIsRefusedUntilReleaseOrClose) {
    int holder = open_ctl();
    ASSERT_EQ(dos_lock(holder, 0, whole_file), dos_lock_done);
    EXPECT_EQ(lock_in_child(0, whole_file), dos_lock_retry);
    EXPECT_EQ(lock_in_child(600, 10), dos_lock_retry);  // beyond the end, inside the range
    ASSERT_EQ(dos_unlock(holder, 0, whole_file), dos_lock_done);
    EXPECT_EQ(lock_in_child(0, whole_file), dos_lock_done);

    ASSERT_EQ(dos_lock(holder, 0, whole_file), dos_lock_done);
    dos_close(holder);
    EXPECT_EQ(lock_in_child(0, whole_file), dos_lock_done);
}

TEST_F(DosLockTest, ConflictsWithClassicRecordLocksOfAnotherProcess) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open((drive.root / "MESSAGE.CTL").c_str(), O_RDWR);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        char c = fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(1);
        _exit(0);  // ending the process releases its lock
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    int h = open_ctl();
    EXPECT_EQ(dos_lock(h, 0, whole_file), dos_lock_retry);
    EXPECT_EQ(dos_lock(h, 1, 10), dos_lock_done);
    ASSERT_EQ(write(release[1], &c, 1), 1);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(dos_lock(h, 0, whole_file), dos_lock_done);
    dos_close(h);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Another process holds bytes 0-9 with a lock of COMMAND's kind (a classic record lock,
// as Samba takes for a DOS node, or another poster's) until it reads from the pipe,
// then ends, which releases its lock.
class OtherProcessHolds {
public:
    OtherProcessHolds(const std::string& path, int command) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(path.c_str(), O_RDWR);
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 10;
            char c = fcntl(fd, command, &fl) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1 || read(release_[0], &c, 1) != 1) _exit(1);
            _exit(0);
        }
        char c = 0;
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~OtherProcessHolds() {
        if (write(release_[1], "x", 1) == 1) waitpid(pid_, nullptr, 0);
        close(release_[0]);
        close(release_[1]);
    }
    bool held() const { return held_; }
    // A byte written here tells the process to end.
    int release_fd() const { return release_[1]; }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

// A waiter blocks in the system's queue and is granted the range when the other
// process's lock goes, whichever kind it is: the holder is told to let go only once the
// blocking request is being made.
TEST_F(DosLockTest, BlockedWaiterIsGrantedWhenAnotherProcessLetsGo) {
    for (int command : {F_SETLK, F_OFD_SETLK}) {
        SCOPED_TRACE(command == F_SETLK ? "classic record lock" : "open-file-description lock");
        OtherProcessHolds other(drive.root / "MESSAGE.CTL", command);
        ASSERT_TRUE(other.held());
        SeamGuard seams;
        static int release_fd;
        static bool blocked;
        release_fd = other.release_fd();
        blocked = false;
        dos_seam.fcntl = [](int fd, int cmd, struct flock* lock) {
            if (cmd == F_OFD_SETLKW && !blocked) {
                blocked = true;
                if (write(release_fd, "x", 1) != 1) return -1;
            }
            return dos_real_seams.fcntl(fd, cmd, lock);
        };
        int h = open_ctl();
        DosRetryPacer pacer(364);
        EXPECT_EQ(dos_lock_waiting(h, 0, whole_file, pacer), dos_lock_done);
        EXPECT_TRUE(blocked);
        dos_close(h);
    }
}

TEST_F(DosLockTest, TheTrackerHoldsWhatTheSystemHolds) {
    // Requests on one handle while another handle holds bytes 500 to 509: what the
    // tracker then says the handle holds, as "OFFSET+LENGTH" spans (after " closed"
    // when the handle was closed with them).
    struct Request {
        char kind;  // 'L' lock, 'U' unlock, 'C' close
        uint32_t offset, length;
    };
    const struct {
        const char* what;
        std::vector<Request> requests;
        std::string held;
    } cases[] = {
        {"locked and unlocked", {{'L', 0, 100}, {'U', 0, 100}}, ""},
        {"a hole unlocked in the middle", {{'L', 0, 100}, {'U', 20, 10}}, "0+20, 30+70"},
        {"two ranges, one given back", {{'L', 200, 10}, {'L', 0, 10}, {'U', 200, 10}}, "0+10"},
        {"a range locked twice", {{'L', 0, 10}, {'L', 5, 10}}, "0+5, 5+10"},
        {"refused by the other handle", {{'L', 490, 20}}, ""},
        {"no bytes asked for", {{'L', 0, 0}}, ""},
        {"closed still locked", {{'L', 0, 100}, {'C', 0, 0}}, " closed: 0+100"},
    };
    int other = open_ctl();
    ASSERT_EQ(dos_lock(other, 500, 10), dos_lock_done);
    for (const auto& c : cases) {
        LockTracker locks;
        int h = open_ctl();
        bool open = true;
        for (const Request& r : c.requests) {
            if (r.kind == 'L') dos_lock(h, r.offset, r.length);
            if (r.kind == 'U') dos_unlock(h, r.offset, r.length);
            if (r.kind == 'C') open = dos_close(h) != 0;
        }
        const std::string shown = c.held.empty() || c.held[0] == ' ' ? c.held : ": " + c.held;
        EXPECT_EQ(locks.held(), c.held.empty() ? "" : "fd " + std::to_string(h) + shown) << c.what;
        EXPECT_EQ(locks.holds_nothing(), c.held.empty()) << c.what;
        if (open) dos_close(h);
    }
    dos_close(other);
}

TEST(DosLockAdviceTest, OnlyAnotherHolderMeansRetry) {
    struct {
        int error;
        DosLockResult advice;
    } cases[] = {
        {EAGAIN, dos_lock_retry},     {EACCES, dos_lock_retry},     {EINTR, dos_lock_retry},
        {EBADF, dos_lock_no_retry},   {EINVAL, dos_lock_no_retry},  {ENOLCK, dos_lock_no_retry},
        {EOPNOTSUPP, dos_lock_no_retry},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_lock_error_advice(c.error), c.advice) << c.error;
    EXPECT_EQ(dos_lock(-1, 0, 1), dos_lock_no_retry);
}

}  // namespace
