#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_directory.h"
#include "platform_fixture.h"

namespace {

// Entries as a file system gives them that does not tell their type in the directory.
dirent* readdir_without_types(DIR* d) {
    dirent* e = dos_real_seams.readdir(d);
    if (e) e->d_type = DT_UNKNOWN;
    return e;
}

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
    for (bool typed : {true, false}) {
        SeamGuard seams;
        if (!typed) dos_seam.readdir = readdir_without_types;
        for (const auto& c : cases) {
            EXPECT_EQ(dos_find_first(c.pattern, c.attributes), c.found)
                << c.pattern << " " << c.attributes << (typed ? "" : " without entry types");
        }
    }
}

// An entry's name looked up, in any case, without reading the directory: a file, a
// directory and a link to nothing are each there; a name of none is not.
TEST(DosEntryExistsTest, TellsWhatFindFirstTellsWithoutAListing) {
    MappedDrive drive;
    make_dirs(drive.root / "B/ZUMSGS/00002.MES");
    write_file(drive.root / "B/ZUMSGS/00001.mes", "");
    ASSERT_EQ(symlink("nowhere", (drive.root / "B/ZUMSGS/00003.MES").c_str()), 0);
    SeamGuard seams;
    static int listings = 0;
    dos_seam.opendir = [](const char* path) {
        ++listings;
        return dos_real_seams.opendir(path);
    };
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"C:\\B\\ZUMSGS\\00001.MES", true},
        {"C:\\B\\ZUMSGS\\00002.MES", true},
        {"C:\\B\\ZUMSGS\\00003.MES", true},
        {"C:\\B\\ZUMSGS\\00004.MES", false},
        {"D:\\B\\ZUMSGS\\00001.MES", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_entry_exists(c.path), c.found) << c.path;
        EXPECT_EQ(dos_find_first(c.path, 0x17), c.found) << c.path;
    }
    listings = 0;
    for (const auto& c : cases) dos_entry_exists(c.path);
    EXPECT_EQ(listings, 0);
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
        dos_swap_index("C:\\_USER.IDX", "C:\\_USER.NDX", "C:\\_USER.BAK");
        EXPECT_EQ(read_file(drive.root / c.idx_name), "new index") << c.idx_name;
        EXPECT_EQ(read_file(drive.root / "_USER.BAK"), "old index");
        EXPECT_FALSE(file_exists(drive.root / "_USER.NDX"));
        EXPECT_TRUE(dos_find_first("C:\\*.IDX", 0x07));
        EXPECT_EQ(file_exists(drive.root / "_USER.IDX") + file_exists(drive.root / "_user.idx"), 1);
    }
}

int link_error = 0;           // 0: the real link
bool new_index_refused = false;  // the rename of the .NDX over the index fails

int failing_link(const char* from, const char* to) {
    if (link_error == 0) return dos_real_seams.link(from, to);
    errno = link_error;
    return -1;
}

int failing_rename(const char* from, const char* to) {
    if (new_index_refused && std::string(from).ends_with(".NDX")) {
        errno = EIO;
        return -1;
    }
    return dos_real_seams.rename(from, to);
}

// Without hard links the index is renamed to the backup; when the new index cannot
// take its name, the old one is the index again.
TEST(DosSwapIndexTest, FallsBackToRenamesAndKeepsAnIndex) {
    struct {
        int link_error;
        bool new_index_refused;
        bool had_index;
        const char* idx;  // the contents afterwards, null: no such file
        const char* bak;
        const char* ndx;
    } cases[] = {
        {EPERM, false, true, "new index", "old index", nullptr},  // no hard links here
        {EPERM, true, true, "old index", nullptr, "new index"},
        {0, true, true, "old index", "old index", "new index"},  // linked: the index never went
        {0, false, false, "new index", nullptr, nullptr},        // no index to back up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.link_error << " " << c.new_index_refused << " " << c.had_index);
        MappedDrive drive;
        write_file(drive.root / "_USER.BAK", "older");
        if (c.had_index) write_file(drive.root / "_USER.IDX", "old index");
        write_file(drive.root / "_USER.NDX", "new index");
        {
            SeamGuard seams;
            dos_seam.link = failing_link;
            dos_seam.rename = failing_rename;
            link_error = c.link_error;
            new_index_refused = c.new_index_refused;
            dos_swap_index("C:\\_USER.IDX", "C:\\_USER.NDX", "C:\\_USER.BAK");
        }
        const std::pair<const char*, const char*> files[] = {{"_USER.IDX", c.idx}, {"_USER.BAK", c.bak}, {"_USER.NDX", c.ndx}};
        for (const auto& [name, contents] : files) {
            EXPECT_EQ(file_exists(drive.root / name), contents != nullptr) << name;
            EXPECT_EQ(read_file(drive.root / name), contents ? contents : "") << name;
        }
    }
}

}  // namespace
