#include <cerrno>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_make_directory.h"
#include "platform_fixture.h"

namespace {

TEST(DosMakeDirectoryTest, MakesThroughADriveAndCountsEntries) {
    TempDir root;
    ScopedEnv drive("MEMOCAST_DRIVE_Q", root.path().c_str());
    EXPECT_EQ(dos_directory_entries("Q:\\"), 0);
    ASSERT_EQ(dos_mkdir("Q:\\HOST"), 0);
    EXPECT_EQ(dos_mkdir("q:\\host"), -1);          // exists, whatever the case
    EXPECT_EQ(dos_mkdir("Q:\\NONE\\DEEPER"), -1);  // no parent
    EXPECT_TRUE(file_exists(root / "HOST"));
    write_file(root / "HOST/A.TXT", "a");
    EXPECT_EQ(dos_directory_entries("Q:\\HOST"), 1);
    EXPECT_EQ(dos_directory_entries("Q:\\"), 1);
    EXPECT_EQ(dos_directory_entries("Q:\\HOST\\A.TXT"), -1);  // not a directory
    EXPECT_EQ(dos_directory_entries("Q:\\MISSING"), -1);
    EXPECT_EQ(dos_directory_entries("R:\\"), -1);             // unmapped drive
}

dirent* failing_readdir(DIR*) {
    errno = EIO;
    return nullptr;
}

// A directory whose entries cannot be read is not taken for an empty one.
TEST(DosMakeDirectoryTest, DirectoryThatCannotBeReadHasNoCount) {
    TempDir root;
    ScopedEnv drive("MEMOCAST_DRIVE_Q", root.path().c_str());
    write_file(root / "A.TXT", "a");
    SeamGuard seams;
    dos_seam.readdir = failing_readdir;
    EXPECT_EQ(dos_directory_entries("Q:\\"), -1);
}

}  // namespace
