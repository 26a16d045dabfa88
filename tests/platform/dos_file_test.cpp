#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_clock.h"
#include "common/scoped_env.h"
#include "common/seam_guard.h"
#include "platform/dos_file.h"
#include "platform_fixture.h"

namespace {

std::string read_all(int handle) {
    std::string bytes;
    char buf[64];
    long n;
    while ((n = dos_read(handle, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
}

TEST(DosFileTest, CreateModes) {
    MappedDrive drive;
    write_file(drive.root / "OLD.DAT", "old bytes");
    EXPECT_LT(dos_create_new("C:\\old.dat"), 0);

    int64_t length = -1;
    int h = dos_open("C:\\OLD.DAT", dos_read_only, &length);
    ASSERT_GE(h, 0);
    EXPECT_EQ(length, 9) << "the open tells the length it found";
    dos_close(h);

    h = dos_create("C:\\OLD.DAT");  // empties the file
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_file_length(h), 0);
    EXPECT_EQ(dos_write(h, "abcdef", 6), 6);
    EXPECT_EQ(dos_seek(h, 2, dos_from_start), 2);
    EXPECT_EQ(read_all(h), "cdef");
    EXPECT_EQ(dos_truncate(h, 3), 0);
    EXPECT_EQ(dos_file_length(h), 3);
    dos_close(h);

    h = dos_create_new("C:\\NEW.DAT");
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(file_exists(drive.root / "NEW.DAT"));
}

TEST(DosFileTest, AppendCreatesAndWritesAtTheEnd) {
    MappedDrive drive;
    mode_t old_mask = umask(022);
    for (const char* line : {"one\r\n", "two\r\n"}) {
        int h = dos_open_append("C:\\MEMOCAST.LOG");
        ASSERT_GE(h, 0);
        dos_seek(h, 0, dos_from_start);
        EXPECT_EQ(dos_write(h, line, 5), 5);
        dos_close(h);
    }
    umask(old_mask);
    EXPECT_EQ(read_file(drive.root / "MEMOCAST.LOG"), "one\r\ntwo\r\n");
    struct stat st;
    ASSERT_EQ(stat((drive.root / "MEMOCAST.LOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The handle is opened directly: dos_open takes regular files only.
TEST(DosFileTest, FullDiskGivesAShortCount) {
    int h = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "x", 1), 0);
    dos_close(h);
}

TEST(DosFileTest, SameFileFollowsTheName) {
    MappedDrive drive;
    write_file(drive.root / "_USER.IDX", "a");
    int h = dos_open("C:\\_USER.IDX", dos_read_only);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(dos_same_file(h, "c:\\_user.idx"));
    ASSERT_EQ(dos_delete("C:\\_USER.IDX"), 0);
    write_file(drive.root / "_USER.IDX", "b");
    EXPECT_FALSE(dos_same_file(h, "C:\\_USER.IDX"));
    dos_close(h);
    EXPECT_LT(dos_delete("C:\\MISSING.IDX"), 0);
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

ssize_t scripted_read(int fd, void* buffer, std::size_t count) { return scripted(dos_real_seams.read, fd, buffer, count); }

ssize_t scripted_write(int fd, const void* buffer, std::size_t count) {
    return scripted(dos_real_seams.write, fd, buffer, count);
}

int scripted_open(const char* path, int flags, mode_t mode) {
    return next_step() < 0 ? -1 : dos_real_seams.open(path, flags, mode);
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
        int h = dos_open("C:\\F.DAT", dos_read_write);
        ASSERT_GE(h, 0);
        char buffer[10] = {};
        long result;
        {
            SeamGuard seams;
            dos_seam.read = scripted_read;
            dos_seam.write = scripted_write;
            script = c.steps;
            result = c.writing ? dos_write(h, bytes.data(), 10) : dos_read(h, buffer, 10);
        }
        dos_close(h);
        EXPECT_EQ(result, c.result);
        std::string moved = c.writing ? read_file(drive.root / "F.DAT") : std::string(buffer, 10);
        size_t done = static_cast<size_t>(std::max(result, 0L));
        EXPECT_EQ(moved.substr(0, done), bytes.substr(0, done));
    }
}

int reads_made = 0;
ssize_t counted_scripted_read(int fd, void* buffer, std::size_t count) {
    ++reads_made;
    return scripted_read(fd, buffer, count);
}

// A reader that knows the file's length reads it in one call: a short call once the
// known bytes are in is the end. A short call before them, a file that grew past them
// and a failure midway still read on (the failure is seen by the next read), and a
// reader that knows nothing reads until a call of 0.
TEST(DosFileTest, AKnownLengthSparesTheReadThatFindsTheEnd) {
    const std::string bytes = "0123456789";
    struct {
        int64_t known;
        std::string on_disk;
        std::vector<int> steps;
        long result;
        bool ended;
        int reads;
    } cases[] = {
        {10, bytes, {}, 10, true, 1},         {10, bytes, {4}, 10, true, 2},
        {10, bytes, {-EINTR}, 10, true, 2},   {8, bytes, {}, 10, true, 1},
        {10, bytes + "ab", {}, 11, false, 1}, {-1, bytes, {}, 10, true, 2},
        {10, bytes, {4, -EIO}, 4, false, 2},  {0, "", {}, 0, true, 1},
        {12, bytes, {}, 10, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.known << " " << c.on_disk << " " << ::testing::PrintToString(c.steps));
        MappedDrive drive;
        write_file(drive.root / "F.DAT", c.on_disk);
        int h = dos_open("C:\\F.DAT", dos_read_only);
        ASSERT_GE(h, 0);
        char buffer[11] = {};
        bool ended = false;
        long result;
        {
            SeamGuard seams;
            dos_seam.read = counted_scripted_read;
            script = c.steps;
            reads_made = 0;
            result = dos_read_known(h, buffer, sizeof buffer, c.known, ended);
        }
        dos_close(h);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(reads_made, c.reads);
        const size_t done = static_cast<size_t>(std::max(result, 0L));
        EXPECT_EQ(std::string(buffer, done), c.on_disk.substr(0, done));
    }
}

ssize_t scripted_pread(int fd, void* buffer, std::size_t count, off_t offset) {
    int step = next_step();
    if (step < 0) return -1;
    return dos_real_seams.pread(fd, buffer, step ? std::min(count, static_cast<std::size_t>(step)) : count, offset);
}

// A positioned read carries on over short and interrupted calls as a read does, stops
// at the end of the file, and leaves the file's position where it was.
TEST(DosFileTest, ReadAtAnOffsetKeepsThePosition) {
    const std::string bytes = "0123456789";
    struct {
        int64_t offset;
        std::vector<int> steps;
        long result;
    } cases[] = {
        {2, {}, 6}, {2, {3, -EINTR, 2}, 6}, {6, {}, 4}, {10, {}, 0}, {2, {4, -EIO}, 4}, {2, {-EIO}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " " << ::testing::PrintToString(c.steps));
        MappedDrive drive;
        write_file(drive.root / "F.DAT", bytes);
        int h = dos_open("C:\\F.DAT", dos_read_only);
        ASSERT_GE(h, 0);
        ASSERT_EQ(dos_seek(h, 1, dos_from_start), 1);
        char buffer[6] = {};
        long result;
        {
            SeamGuard seams;
            dos_seam.pread = scripted_pread;
            script = c.steps;
            result = dos_read_at(h, c.offset, buffer, sizeof buffer);
        }
        EXPECT_EQ(result, c.result);
        const size_t done = static_cast<size_t>(std::max(result, 0L));
        EXPECT_EQ(std::string(buffer, done), bytes.substr(static_cast<size_t>(c.offset), done));
        EXPECT_EQ(dos_seek(h, 0, dos_from_current), 1);
        dos_close(h);
    }
}

ssize_t scripted_pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    int step = next_step();
    if (step < 0) return -1;
    return dos_real_seams.pwrite(fd, buffer, step ? std::min(count, static_cast<std::size_t>(step)) : count, offset);
}

// A positioned write carries on over short and interrupted calls as a write does,
// gives the short count of a full disk, and leaves the file's position where it was.
TEST(DosFileTest, WriteAtAnOffsetKeepsThePosition) {
    struct {
        std::vector<int> steps;
        long result;
        const char* after;
    } cases[] = {
        {{}, 4, "--abcd----"}, {{1, -EINTR, 2}, 4, "--abcd----"}, {{3, -ENOSPC}, 3, "--abc-----"}, {{-EIO}, -1, "----------"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.steps));
        MappedDrive drive;
        write_file(drive.root / "F.DAT", std::string(10, '-'));
        int h = dos_open("C:\\F.DAT", dos_read_write);
        ASSERT_GE(h, 0);
        ASSERT_EQ(dos_seek(h, 1, dos_from_start), 1);
        long result;
        {
            SeamGuard seams;
            dos_seam.pwrite = scripted_pwrite;
            script = c.steps;
            result = dos_write_at(h, 2, "abcd", 4);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dos_seek(h, 0, dos_from_current), 1);
        dos_close(h);
        EXPECT_EQ(read_file(drive.root / "F.DAT"), c.after);
    }
}

int open_without_unnamed_files(const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return dos_real_seams.open(path, flags, mode);
}

// A scratch file takes what is written and gives it back, and leaves no name in the
// temporary directory, also where the file system makes no unnamed files.
TEST(DosFileTest, AScratchFileLeavesNoName) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named, then removed");
        MappedDrive drive;
        ScopedEnv tmpdir("TMPDIR", drive.root.path().c_str());
        SeamGuard seams;
        if (!unnamed) dos_seam.open = open_without_unnamed_files;
        int h = dos_create_scratch();
        ASSERT_GE(h, 0);
        EXPECT_EQ(dos_write(h, "kept", 4), 4);
        char back[4] = {};
        EXPECT_EQ(dos_read_at(h, 0, back, 4), 4);
        EXPECT_EQ(std::string(back, 4), "kept");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive.root.path()), {}), 0);
        dos_close(h);
    }
}

int lease_never_let_go(const char*, int, mode_t) {
    errno = EWOULDBLOCK;
    return -1;
}

// An interrupted open is made again at once. One refused for another program's lease
// is made again after pauses while the holder lets it go, for about ten seconds; any
// other failure ends the open at once.
TEST(DosFileTest, InterruptedOrLeasedOpenIsMadeAgain) {
    struct {
        const char* what;
        std::vector<int> steps;
        bool opened;
        bool paused;
    } cases[] = {
        {"interrupted", {-EINTR, -EINTR}, true, false},
        {"lease let go", {-EWOULDBLOCK, -EINTR, -EWOULDBLOCK}, true, true},
        {"no access", {-EACCES}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MappedDrive drive;
        write_file(drive.root / "F.DAT", "x");
        SeamGuard seams;
        FakeClock& clock = seams.install_fake_clock();
        dos_seam.open = scripted_open;
        script = c.steps;
        int h = dos_open("C:\\F.DAT", dos_read_only);
        EXPECT_EQ(h >= 0, c.opened);
        EXPECT_TRUE(script.empty());
        EXPECT_EQ(!clock.pauses_ms().empty(), c.paused);
        if (h >= 0) dos_close(h);
    }
    MappedDrive drive;
    write_file(drive.root / "F.DAT", "x");
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    dos_seam.open = lease_never_let_go;
    EXPECT_LT(dos_open("C:\\F.DAT", dos_read_only), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_GE(clock.waited_ms(), 9000u);
    EXPECT_LE(clock.waited_ms(), 11000u);
}

// Every open and create refuses what is not a regular file at once, holding no
// descriptor: a FIFO with no writer would block the open or its first read, a device
// would never end a read loop.
TEST(DosFileTest, OnlyRegularFilesOpen) {
    MappedDrive drive;
    ASSERT_EQ(mkfifo((drive.root / "FIFO").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/zero", (drive.root / "ZERO").c_str()), 0);
    make_dirs(drive.root / "DIR");
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {{"C:\\FIFO", ENXIO}, {"C:\\ZERO", ENXIO}, {"C:\\DIR", EISDIR}};
    const std::vector<std::pair<const char*, int (*)(const std::string&)>> opens = {
        {"read", [](const std::string& p) { return dos_open(p, dos_read_only); }},
        {"write", [](const std::string& p) { return dos_open(p, dos_write_only); }},
        {"read/write", [](const std::string& p) { return dos_open(p, dos_read_write); }},
        {"append", dos_open_append},
        {"create", dos_create},
    };
    const int descriptors = open_descriptors();
    for (const Case& c : cases) {
        for (const auto& [how, open] : opens) {
            errno = 0;
            EXPECT_EQ(open(c.name), -1) << c.name << " " << how;
            EXPECT_EQ(errno, c.error) << c.name << " " << how;
        }
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    // A regular file keeps blocking transfers.
    write_file(drive.root / "F.DAT", "x");
    int h = dos_open("C:\\F.DAT", dos_read_write);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fcntl(h, F_GETFL) & O_NONBLOCK, 0);
    dos_close(h);
}

}  // namespace
