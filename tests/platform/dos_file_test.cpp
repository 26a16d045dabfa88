#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_file.h"
#include "platform_fixture.h"

namespace {

std::string read_all(int handle) {
    std::string bytes;
    char buf[64];
    long n;
    while ((n = DOS_READ(handle, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
}

TEST(DosFileTest, CreateModes) {
    MappedDrive drive;
    write_file(drive.root / "OLD.DAT", "old bytes");
    EXPECT_LT(DOS_CREATE_NEW("C:\\old.dat"), 0);

    int h = DOS_CREATE("C:\\OLD.DAT");  // empties the file
    ASSERT_GE(h, 0);
    EXPECT_EQ(DOS_FILE_LENGTH(h), 0);
    EXPECT_EQ(DOS_WRITE(h, "abcdef", 6), 6);
    EXPECT_EQ(DOS_SEEK(h, 2, DOS_FROM_START), 2);
    EXPECT_EQ(read_all(h), "cdef");
    EXPECT_EQ(DOS_TRUNCATE(h, 3), 0);
    EXPECT_EQ(DOS_FILE_LENGTH(h), 3);
    DOS_CLOSE(h);

    h = DOS_CREATE_NEW("C:\\NEW.DAT");
    ASSERT_GE(h, 0);
    DOS_CLOSE(h);
    EXPECT_TRUE(file_exists(drive.root / "NEW.DAT"));
}

TEST(DosFileTest, AppendCreatesAndWritesAtTheEnd) {
    MappedDrive drive;
    mode_t old_mask = umask(022);
    for (const char* line : {"one\r\n", "two\r\n"}) {
        int h = DOS_OPEN_APPEND("C:\\MEMOCAST.LOG");
        ASSERT_GE(h, 0);
        DOS_SEEK(h, 0, DOS_FROM_START);
        EXPECT_EQ(DOS_WRITE(h, line, 5), 5);
        DOS_CLOSE(h);
    }
    umask(old_mask);
    EXPECT_EQ(read_file(drive.root / "MEMOCAST.LOG"), "one\r\ntwo\r\n");
    struct stat st;
    ASSERT_EQ(stat((drive.root / "MEMOCAST.LOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(DosFileTest, FullDiskGivesAShortCount) {
    int h = DOS_OPEN("/dev/full", DOS_WRITE_ONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(DOS_WRITE(h, "x", 1), 0);
    DOS_CLOSE(h);
}

TEST(DosFileTest, SameFileFollowsTheName) {
    MappedDrive drive;
    write_file(drive.root / "_USER.IDX", "a");
    int h = DOS_OPEN("C:\\_USER.IDX", DOS_READ_ONLY);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(DOS_SAME_FILE(h, "c:\\_user.idx"));
    ASSERT_EQ(DOS_DELETE("C:\\_USER.IDX"), 0);
    write_file(drive.root / "_USER.IDX", "b");
    EXPECT_FALSE(DOS_SAME_FILE(h, "C:\\_USER.IDX"));
    DOS_CLOSE(h);
    EXPECT_LT(DOS_DELETE("C:\\MISSING.IDX"), 0);
}

// What the next calls of a scripted seam do: a step above 0 moves at most that many
// bytes through the real call, a step below 0 fails with that errno. Once the script
// is used up, the calls are the real ones.
std::vector<int> script;

// The next step, or 0 when the script is used up.
int next_step() {
    if (script.empty()) return 0;
    int step = script.front();
    script.erase(script.begin());
    if (step < 0) errno = -step;
    return step;
}

template <typename Buffer>
ssize_t scripted(ssize_t (*real)(int, Buffer, std::size_t), int fd, Buffer buffer, std::size_t count) {
    int step = next_step();
    if (step < 0) return -1;
    return real(fd, buffer, step ? std::min(count, static_cast<std::size_t>(step)) : count);
}

ssize_t scripted_read(int fd, void* buffer, std::size_t count) { return scripted(DOS_REAL_SEAMS.read, fd, buffer, count); }

ssize_t scripted_write(int fd, const void* buffer, std::size_t count) {
    return scripted(DOS_REAL_SEAMS.write, fd, buffer, count);
}

int scripted_open(const char* path, int flags, mode_t mode) {
    return next_step() < 0 ? -1 : DOS_REAL_SEAMS.open(path, flags, mode);
}

// A transfer carries on over short and interrupted calls. A failure after some bytes
// gives their count, and so does a full disk or a file at its size limit at once;
// any other failure before the first byte is -1.
TEST(DosFileTest, TransfersCarryOnOverShortAndInterruptedCalls) {
    const std::string bytes = "0123456789";
    struct {
        bool writing;
        std::vector<int> steps;
        long result;
    } cases[] = {
        {false, {-EINTR}, 10},    {false, {3, -EINTR, 3}, 10}, {false, {4, -EIO}, 4},     {false, {-EIO}, -1},
        {true, {-EINTR}, 10},     {true, {3, -EINTR, 3}, 10},  {true, {4, -EIO}, 4},      {true, {-EIO}, -1},
        {true, {-ENOSPC}, 0},     {true, {-EDQUOT}, 0},        {true, {-EFBIG}, 0},       {true, {4, -ENOSPC}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.writing ? "write" : "read") << " " << ::testing::PrintToString(c.steps));
        MappedDrive drive;
        write_file(drive.root / "F.DAT", c.writing ? std::string(10, '-') : bytes);
        int h = DOS_OPEN("C:\\F.DAT", DOS_READ_WRITE);
        ASSERT_GE(h, 0);
        char buffer[10] = {};
        long result;
        {
            SeamGuard seams;
            DOS_SEAM.read = scripted_read;
            DOS_SEAM.write = scripted_write;
            script = c.steps;
            result = c.writing ? DOS_WRITE(h, bytes.data(), 10) : DOS_READ(h, buffer, 10);
        }
        DOS_CLOSE(h);
        EXPECT_EQ(result, c.result);
        std::string moved = c.writing ? read_file(drive.root / "F.DAT") : std::string(buffer, 10);
        size_t done = static_cast<size_t>(std::max(result, 0L));
        EXPECT_EQ(moved.substr(0, done), bytes.substr(0, done));
    }
}

TEST(DosFileTest, InterruptedOpenIsMadeAgain) {
    MappedDrive drive;
    write_file(drive.root / "F.DAT", "x");
    SeamGuard seams;
    DOS_SEAM.open = scripted_open;
    script = {-EINTR, -EINTR};
    int h = DOS_OPEN("C:\\F.DAT", DOS_READ_ONLY);
    EXPECT_GE(h, 0);
    EXPECT_TRUE(script.empty());
    DOS_CLOSE(h);
}

}  // namespace
