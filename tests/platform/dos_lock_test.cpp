#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/dos_file.h"
#include "platform_fixture.h"

namespace {

class DosLockTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(drive.root / "MESSAGE.CTL", std::string(512, 'x')); }
    int open_ctl() {
        int h = DOS_OPEN("C:\\MESSAGE.CTL", DOS_READ_WRITE);
        EXPECT_GE(h, 0);
        return h;
    }
    // The answer a fresh handle in another process gets for the range.
    DOS_LOCK_RESULT lock_in_child(uint32_t offset, uint32_t length) {
        pid_t pid = fork();
        if (pid == 0) {
            int h = DOS_OPEN("C:\\MESSAGE.CTL", DOS_READ_WRITE);
            _exit(h < 0 ? 100 : DOS_LOCK(h, offset, length));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return static_cast<DOS_LOCK_RESULT>(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    MappedDrive drive;
};

TEST_F(DosLockTest, SecondHandleIsRefusedUntilReleaseOrClose) {
    int holder = open_ctl();
    int other = open_ctl();
    ASSERT_EQ(DOS_LOCK(holder, 0, WHOLE_FILE), DOS_LOCK_DONE);
    EXPECT_EQ(DOS_LOCK(other, 100, 10), DOS_LOCK_RETRY);
    EXPECT_EQ(DOS_UNLOCK(holder, 0, WHOLE_FILE), DOS_LOCK_DONE);
    EXPECT_EQ(DOS_LOCK(other, 100, 10), DOS_LOCK_DONE);

    // Exactly the given range: the neighbours stay free.
    EXPECT_EQ(DOS_LOCK(holder, 99, 1), DOS_LOCK_DONE);
    EXPECT_EQ(DOS_LOCK(holder, 110, 1), DOS_LOCK_DONE);
    EXPECT_EQ(DOS_LOCK(holder, 109, 1), DOS_LOCK_RETRY);

    DOS_CLOSE(other);
    EXPECT_EQ(DOS_LOCK(holder, 100, 10), DOS_LOCK_DONE);
    DOS_CLOSE(holder);
}

TEST_F(DosLockTest, SecondProcessIsRefusedUntilReleaseOrClose) {
    int holder = open_ctl();
    ASSERT_EQ(DOS_LOCK(holder, 0, WHOLE_FILE), DOS_LOCK_DONE);
    EXPECT_EQ(lock_in_child(0, WHOLE_FILE), DOS_LOCK_RETRY);
    EXPECT_EQ(lock_in_child(600, 10), DOS_LOCK_RETRY);  // beyond the end, inside the range
    ASSERT_EQ(DOS_UNLOCK(holder, 0, WHOLE_FILE), DOS_LOCK_DONE);
    EXPECT_EQ(lock_in_child(0, WHOLE_FILE), DOS_LOCK_DONE);

    ASSERT_EQ(DOS_LOCK(holder, 0, WHOLE_FILE), DOS_LOCK_DONE);
    DOS_CLOSE(holder);
    EXPECT_EQ(lock_in_child(0, WHOLE_FILE), DOS_LOCK_DONE);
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
    EXPECT_EQ(DOS_LOCK(h, 0, WHOLE_FILE), DOS_LOCK_RETRY);
    EXPECT_EQ(DOS_LOCK(h, 1, 10), DOS_LOCK_DONE);
    ASSERT_EQ(write(release[1], &c, 1), 1);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(DOS_LOCK(h, 0, WHOLE_FILE), DOS_LOCK_DONE);
    DOS_CLOSE(h);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(DosLockAdviceTest, OnlyAnotherHolderMeansRetry) {
    struct {
        int error;
        DOS_LOCK_RESULT advice;
    } cases[] = {
        {EAGAIN, DOS_LOCK_RETRY},     {EACCES, DOS_LOCK_RETRY},     {EINTR, DOS_LOCK_RETRY},
        {EBADF, DOS_LOCK_NO_RETRY},   {EINVAL, DOS_LOCK_NO_RETRY},  {ENOLCK, DOS_LOCK_NO_RETRY},
        {EOPNOTSUPP, DOS_LOCK_NO_RETRY},
    };
    for (const auto& c : cases) EXPECT_EQ(DOS_LOCK_ERROR_ADVICE(c.error), c.advice) << c.error;
    EXPECT_EQ(DOS_LOCK(-1, 0, 1), DOS_LOCK_NO_RETRY);
}

}  // namespace
