// The toolkit's record manager routines that neither program calls yet: the
// existence tests and the clock.
#include "dram/dram_fixture.h"
#include "dram/spare_routines.h"

namespace {

// The cases fix three rules: letter case is ignored, a wildcard counts as a file when something
// matches it, and a directory answers only to DEXIST, with or without its trailing slash.
TEST(ExistenceTests, FilesAndDirectories) {
    TempDir dir;
    make_dirs(dir / "BBS");
    write_file(dir / "BBS/_USER.BAK", "");
    struct {
        std::string name;
        int16_t file;
        int16_t directory;
    } cases[] = {
        {dir / "BBS/_USER.BAK", 1, 0}, {dir / "BBS/_user.bak", 1, 0}, {dir / "BBS/*.BAK", 1, 0},
        {dir / "BBS/_USER.IDX", 0, 0}, {dir / "BBS", 0, 1},           {dir / "BBS/", 0, 1},
        {dir / "none", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FEXIST(c.name.c_str()), c.file) << c.name;
        EXPECT_EQ(DEXIST(c.name.c_str()), c.directory) << c.name;
    }
}

TEST(DramClock, ElapsedAcrossMidnight) {
    // Times are hundredths of a second since midnight: 1:02:03.04 to 1:02:05.00 is 500 - 304 =
    // 196.
    EXPECT_EQ(elapsed_between(1 * 360000 + 2 * 6000 + 3 * 100 + 4, 1 * 360000 + 2 * 6000 + 5 * 100), 196u);
    // An end below the start means midnight has passed: 1000 left of the day's 8640000, plus 1000
    // after it.
    EXPECT_EQ(elapsed_between(8639000, 1000), 2000u);
    uint32_t now;
    REAL_TIME(&now);
    EXPECT_LT(now, 8640000u);
    EXPECT_LT(ELAPSED(now), 100u);
}

}  // namespace
