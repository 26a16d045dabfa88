// The create with retries and the close report.
#include "dram/dram_fixture.h"

namespace {

int pauses = 0;
// Stands in for the seam's pause. It returns at once, so the retries cost no real time, and it
// checks that the wait asked for is 1000.
void count_pause(unsigned ms) {
    EXPECT_EQ(ms, 1000u);
    ++pauses;
}

class FileUtilities : public ::testing::Test {
protected:
    void SetUp() override {
        pauses = 0;
        dos_seam.pause_ms = count_pause;
    }
    TempDir dir;
    SeamGuard seams;
};

TEST_F(FileUtilities, CreateEmptiesAnExistingFile) {
    write_file(dir / "f.NDX", "old contents");
    int handle = CREATEFILE((dir / "f.NDX").c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(CLOSEFILE(handle, "f.NDX"), 0);
    EXPECT_EQ(read_file(dir / "f.NDX"), "");
    EXPECT_EQ(pauses, 0);
}

TEST_F(FileUtilities, MissingPathIsReportedAtOnce) {
    for (const std::string& name : {dir / "nowhere/f.NDX", std::string("Z:\\UNMAPPED\\F.NDX")}) {
        pauses = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(CREATEFILE(name.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n\nERROR: unable to create: " + name + "\r\n\n");
        EXPECT_EQ(pauses, 1) << "only the report's pause";
    }
}

TEST_F(FileUtilities, RefusedCreateIsTriedThirtyTwoTimes) {
    // A directory of that name refuses the create although the path to it exists. That is the case
    // that is retried; a missing path is given up at once.
    make_dirs(dir / "busy.NDX");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CREATEFILE((dir / "busy.NDX").c_str()), -1);
    testing::internal::GetCapturedStdout();
    // 32 attempts have 31 pauses between them, and the report adds one.
    EXPECT_EQ(pauses, 31 + 1);
}

TEST_F(FileUtilities, ReportShowsAtMost78CharactersOfTheName) {
    std::string name(100, 'n');
    testing::internal::CaptureStdout();
    PRT_ERROR("close", name.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\r\n\nERROR: unable to close: " + std::string(78, 'n') + "\r\n\n");
    EXPECT_EQ(pauses, 1);
}

TEST_F(FileUtilities, FailedCloseIsReported) {
    testing::internal::CaptureStdout();
    // No file is open on handle -1, so the close must fail.
    EXPECT_EQ(CLOSEFILE(-1, "X.IDX"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n\nERROR: unable to close: X.IDX\r\n\n");
}

}  // namespace
