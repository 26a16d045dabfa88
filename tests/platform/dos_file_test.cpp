#include <sys/stat.h>

#include <gtest/gtest.h>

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

}  // namespace
