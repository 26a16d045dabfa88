#include <gtest/gtest.h>

#include "platform/dos_directory.h"
#include "platform_fixture.h"

namespace {

TEST(DosFindFirstTest, WildcardsAndAttributes) {
    MappedDrive drive;
    make_dirs(drive.root / "ZU/Sub");
    make_dirs(drive.root / "EMPTY");
    write_file(drive.root / "ZU/MemoCast.Opt", "");
    write_file(drive.root / "ZU/readme", "");
    struct {
        const char* pattern;
        unsigned attributes;
        bool found;
    } cases[] = {
        {"C:\\ZU\\*.*", 0x07, true},
        {"c:/zu/memocast.opt", 0x07, true},
        {"C:\\ZU\\MEMO????.OPT", 0x07, true},
        {"C:\\ZU\\MEMO???.OPT", 0x07, false},
        {"C:\\ZU\\*.OP?", 0x07, true},
        {"C:\\ZU\\README.*", 0x07, true},   // a name without a dot has an empty extension
        {"C:\\ZU\\README?", 0x07, false},   // '?' stands for one character
        {"C:\\ZU\\*.TXT", 0x07, false},
        {"C:\\ZU\\SUB", 0x07, false},       // directories need 0x10
        {"C:\\ZU\\SUB", 0x17, true},
        {"C:\\EMPTY\\*.*", 0x07, false},
        {"C:\\EMPTY\\*.*", 0x17, true},     // its own entries
        {"C:\\MISSING\\*.*", 0x17, false},
        {"D:\\ZU\\*.*", 0x17, false},       // unmapped drive
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DOS_FIND_FIRST(c.pattern, c.attributes), c.found) << c.pattern << " " << c.attributes;
    }
}

TEST(DosSwapIndexTest, BackupIndexAndNewIndex) {
    struct {
        const char* old_bak;  // null: no old backup
        const char* idx_name;
    } cases[] = {{"older", "_USER.IDX"}, {nullptr, "_USER.IDX"}, {"older", "_user.idx"}};
    for (const auto& c : cases) {
        MappedDrive drive;
        if (c.old_bak) write_file(drive.root / "_USER.BAK", c.old_bak);
        write_file(drive.root / c.idx_name, "old index");
        write_file(drive.root / "_USER.NDX", "new index");
        DOS_SWAP_INDEX("C:\\_USER.IDX", "C:\\_USER.NDX", "C:\\_USER.BAK");
        EXPECT_EQ(read_file(drive.root / c.idx_name), "new index") << c.idx_name;
        EXPECT_EQ(read_file(drive.root / "_USER.BAK"), "old index");
        EXPECT_FALSE(file_exists(drive.root / "_USER.NDX"));
        EXPECT_TRUE(DOS_FIND_FIRST("C:\\*.IDX", 0x07));
        EXPECT_EQ(file_exists(drive.root / "_USER.IDX") + file_exists(drive.root / "_user.idx"), 1);
    }
}

}  // namespace
