// The create with retries, the close report, the existence tests and the clock.
#include "dram/dram_fixture.h"

namespace {

int pauses = 0;
void COUNT_PAUSE(unsigned ms) {
    EXPECT_EQ(ms, 1000u);
    ++pauses;
}

class FileUtilities : public ::testing::Test {
protected:
    void SetUp() override {
        pauses = 0;
        DOS_SEAM.pause_ms = COUNT_PAUSE;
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
    make_dirs(dir / "busy.NDX");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CREATEFILE((dir / "busy.NDX").c_str()), -1);
    testing::internal::GetCapturedStdout();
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
    EXPECT_EQ(CLOSEFILE(-1, "X.IDX"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\n\nERROR: unable to close: X.IDX\r\n\n");
}

TEST_F(FileUtilities, ExistenceTests) {
    make_dirs(dir / "BBS");
    write_file(dir / "BBS/_USER.BAK", "");
    struct {
        std::string NAME;
        int16_t FILE;
        int16_t DIRECTORY;
    } cases[] = {
        {dir / "BBS/_USER.BAK", 1, 0}, {dir / "BBS/_user.bak", 1, 0}, {dir / "BBS/*.BAK", 1, 0},
        {dir / "BBS/_USER.IDX", 0, 0}, {dir / "BBS", 0, 1},           {dir / "BBS/", 0, 1},
        {dir / "none", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FEXIST(c.NAME.c_str()), c.FILE) << c.NAME;
        EXPECT_EQ(DEXIST(c.NAME.c_str()), c.DIRECTORY) << c.NAME;
    }
}

TEST(DramClock, ElapsedAcrossMidnight) {
    EXPECT_EQ(ELAPSED_BETWEEN(1 * 360000 + 2 * 6000 + 3 * 100 + 4, 1 * 360000 + 2 * 6000 + 5 * 100), 196u);
    EXPECT_EQ(ELAPSED_BETWEEN(8639000, 1000), 2000u);
    uint32_t now;
    REAL_TIME(&now);
    EXPECT_LT(now, 8640000u);
    EXPECT_LT(ELAPSED(now), 100u);
}

}  // namespace
