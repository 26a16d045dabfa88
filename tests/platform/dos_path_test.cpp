#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/dos_make_directory.h"
#include "platform/dos_seams.h"
#include "platform/dos_path.h"
#include "platform_fixture.h"

namespace {

class HostPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_dirs(drive.root / "ZU/MSGS");
        write_file(drive.root / "ZU/Zu.Cnf", "");
        write_file(drive.root / "ZU/AB.TXT", "");
        write_file(drive.root / "ZU/ab.txt", "");
        write_file(drive.root / "ZU/\xE9X", "");
    }
    MappedDrive drive;
};

TEST_F(HostPathTest, TranslatesDosTexts) {
    const std::string r = drive.root.path();
    struct Case {
        std::string dos;
        std::string host;
    } cases[] = {
        {"C:\\ZU\\ZU.CNF", r + "/ZU/Zu.Cnf"},          // exists only in another case
        {"c:/zu//zu.cnf", r + "/ZU/Zu.Cnf"},           // lower-case drive, mixed and repeated separators
        {"C:zu\\\\/Zu.Cnf", r + "/ZU/Zu.Cnf"},         // no separator after the drive
        {"C:\\ZU\\Ab.Txt", r + "/ZU/AB.TXT"},          // two cases: the first in byte order
        {"C:\\ZU\\ab.txt", r + "/ZU/ab.txt"},          // exact spelling wins
        {"C:\\zu\\msgs\\New.Mes", r + "/ZU/MSGS/New.Mes"},  // a new name keeps its spelling
        {"C:\\ZU\\\xC9X", r + "/ZU/\xC9X"},            // only a-z fold
        {"C:\\ZU\\", r + "/ZU/"},
        {"D:\\ZU\\ZU.CNF", ""},                        // unmapped drive
        {r + "\\zu\\ZU.CNF", r + "/ZU/Zu.Cnf"},        // host path with DOS separators
        // ".." never climbs above the drive's directory, as on DOS; "." stays put.
        {"C:\\..\\..\\etc\\passwd", r + "/etc/passwd"},
        {"C:\\ZU\\..\\..\\zu\\zu.cnf", r + "/ZU/Zu.Cnf"},
        {"c:/zu/./msgs/../zu.cnf", r + "/ZU/Zu.Cnf"},
        {"C:..", r},
    };
    for (const Case& c : cases) EXPECT_EQ(host_path(c.dos), c.host) << c.dos;
}

TEST_F(HostPathTest, RelativeTextsStartAtTheCurrentDirectory) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(drive.root.path().c_str()), 0);
    std::string host = host_path("zu\\ZU.CNF");
    std::string exact = host_path("zu\\ab.txt");  // its spelling before one that sorts first
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(host, "ZU/Zu.Cnf");
    EXPECT_EQ(exact, "ZU/ab.txt");
}

int directory_reads = 0;
int status_asks = 0;
DIR* counting_opendir(const char* path) {
    ++directory_reads;
    return dos_real_seams.opendir(path);
}
int counting_stat(const char* path, struct stat* st) {
    ++status_asks;
    return dos_real_seams.stat(path, st);
}
int counting_lstat(const char* path, struct stat* st) {
    ++status_asks;
    return dos_real_seams.lstat(path, st);
}

// A text from the root without a drive is on the drive that holds the current
// directory (the nearest when drives nest), else on C:; never from the host's root.
TEST_F(HostPathTest, DrivelessRootTextsAreOnTheCurrentDrive) {
    const std::string c = drive.root.path();
    make_dirs(drive.root / "D/SUB");
    TempDir outside;
    const std::string d = drive.root / "D";
    ScopedEnv drive_d{"MEMOCAST_DRIVE_D", d.c_str()};
    struct Case {
        std::string cwd;
        std::string dos;
        std::string host;
    } cases[] = {
        {c + "/ZU/MSGS", "\\zu\\zu.cnf", c + "/ZU/Zu.Cnf"},
        {c, "\\srv\\board\\MEMOCAST.LOG", c + "/srv/board/MEMOCAST.LOG"},
        {d + "/SUB", "\\srv\\board", d + "/srv/board"},  // D: lies inside C:'s directory
        {d, "\\", d + "/"},
        {outside.path(), "\\srv\\board", c + "/srv/board"},
        {c, "/srv/board", "/srv/board"},  // a host path stays one
    };
    for (const Case& k : cases) {
        InDirectory in(k.cwd);
        EXPECT_EQ(host_path(k.dos), k.host) << k.cwd << " " << k.dos;
    }
    // The drive is worked out again only when the current directory or a drive
    // variable has changed: one stat of the current directory tells.
    SeamGuard seams;
    dos_seam.stat = counting_stat;
    dos_seam.lstat = counting_lstat;
    InDirectory in(d + "/SUB");
    EXPECT_EQ(host_path("\\SUB"), d + "/SUB");
    status_asks = 0;
    EXPECT_EQ(host_path("\\SUB"), d + "/SUB");
    EXPECT_EQ(status_asks, 1);
    ScopedEnv elsewhere{"MEMOCAST_DRIVE_D", outside.path().c_str()};
    EXPECT_EQ(host_path("\\srv"), c + "/srv");
}

TEST_F(HostPathTest, OpensFollowTheTranslation) {
    int h = dos_create("C:\\zu\\msgs\\New.Mes");
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(file_exists(drive.root / "ZU/MSGS/New.Mes"));
    EXPECT_LT(dos_open("D:\\ZU\\ZU.CNF", dos_read_only), 0);
    EXPECT_LT(dos_open("C:\\ZU\\MSGS", dos_read_only), 0);  // a directory is not a file
    EXPECT_LT(dos_create("D:\\NEW.TXT"), 0);
}

// Names are looked up in directories the platform has read once: a known name costs
// no system call, a name the process makes is known at once, and a name another
// program made in another case is still found once the directory has changed.
TEST_F(HostPathTest, DirectoriesAreReadOnceAndAgainOnlyWhenTheyChanged) {
    SeamGuard seams;
    dos_seam.opendir = counting_opendir;
    dos_seam.stat = counting_stat;
    dos_seam.lstat = counting_lstat;
    const std::string r = drive.root.path();
    EXPECT_EQ(host_path("C:\\ZU\\ZU.CNF"), r + "/ZU/Zu.Cnf");
    directory_reads = status_asks = 0;
    EXPECT_EQ(host_path("C:\\ZU\\zu.cnf"), r + "/ZU/Zu.Cnf");
    EXPECT_EQ(directory_reads + status_asks, 0) << "known names cost no system call";

    int made = dos_create_new("C:\\ZU\\Made.Mes");
    ASSERT_GE(made, 0);
    dos_close(made);
    directory_reads = 0;
    EXPECT_EQ(host_path("C:\\ZU\\MADE.MES"), r + "/ZU/Made.Mes");
    EXPECT_EQ(directory_reads, 0) << "a name this process made is known";

    // Another program makes a name in another case: found once the directory's
    // change time differs from the one the listing was read at.
    write_file(drive.root / "ZU/Other.Txt", "");
    struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (drive.root / "ZU").c_str(), later, 0), 0);
    EXPECT_EQ(host_path("C:\\ZU\\OTHER.TXT"), r + "/ZU/Other.Txt");
    directory_reads = 0;
    EXPECT_EQ(host_path("C:\\ZU\\NEW.TXT"), r + "/ZU/NEW.TXT");
    EXPECT_EQ(directory_reads, 0) << "a miss in an unchanged directory reads no listing";

    ASSERT_EQ(dos_delete("C:\\ZU\\made.mes"), 0);
    EXPECT_EQ(host_path("C:\\ZU\\made.mes"), r + "/ZU/made.mes") << "a removed name is forgotten";
}

// The first byte of the file DOS_TEXT opens, or an empty text when it does not open.
std::string first_byte(const char* dos_text) {
    const int h = dos_open(dos_text, dos_read_only);
    if (h < 0) return "";
    char c = 0;
    const long got = dos_read(h, &c, 1);
    dos_close(h);
    return got == 1 ? std::string(1, c) : "";
}

// An existing file is opened by the spelling written before any name is looked up:
// an entry spelled so is the one a lookup would take. Only when nothing is there are
// the names looked up, and a name a ".." takes away again is not taken as seen.
TEST_F(HostPathTest, AnExistingFileIsOpenedAsWrittenFirst) {
    write_file(drive.root / "ZU/AB.TXT", "U");
    write_file(drive.root / "ZU/ab.txt", "l");
    write_file(drive.root / "ZU/Zu.Cnf", "c");
    SeamGuard seams;
    dos_seam.opendir = counting_opendir;
    dos_seam.stat = counting_stat;
    dos_seam.lstat = counting_lstat;
    struct Case {
        const char* dos;
        const char* first;  // the first byte of the file opened; empty when none
        bool looked_up;     // names were looked up (a stat, an lstat or a listing)
    } cases[] = {
        {"C:\\ZU\\AB.TXT", "U", false},
        {"C:\\ZU\\ab.txt", "l", false},
        {"C:\\zu\\..\\ZU\\AB.TXT", "U", false},
        {"C:\\ZU\\ZU.CNF", "c", true},
        {"C:\\zu\\Ab.Txt", "U", true},
        {"C:\\ZU\\NONE.TXT", "", true},
    };
    for (const Case& c : cases) {
        directory_reads = status_asks = 0;
        EXPECT_EQ(first_byte(c.dos), c.first) << c.dos;
        EXPECT_EQ(directory_reads + status_asks > 0, c.looked_up) << c.dos;
    }
    directory_reads = status_asks = 0;
    EXPECT_EQ(host_path("C:\\ZU\\AB.TXT"), drive.root.path() + "/ZU/AB.TXT");
    EXPECT_EQ(directory_reads + status_asks, 0) << "names opened as written are known";
    // A removal is made as written too, and what it removed is not known as there.
    write_file(drive.root / "ZU/MSGS/X.DAT", "");
    status_asks = 0;
    ASSERT_EQ(dos_delete("C:\\ZU\\MSGS\\X.DAT"), 0);
    EXPECT_EQ(status_asks, 0);
    write_file(drive.root / "ZU/MSGS/x.dat", "");
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\X.DAT"), drive.root.path() + "/ZU/MSGS/x.dat");
}

int spelling_looks = 0;
int counting_spelling_lstat(const char* path, struct stat* st) {
    if (std::string(path).ends_with("/00001.MES")) ++spelling_looks;
    return dos_real_seams.lstat(path, st);
}

// An open that finds nothing by the spelling written looks for the name's other cases
// only, not again for that spelling; a file another program makes later in another
// case changes the directory, and is found.
TEST_F(HostPathTest, AnOpenThatFindsNothingLooksForTheOtherCasesOnly) {
    make_dirs(drive.root / "ZU/MSGS/ZUMSGS");
    const char* text = "C:\\ZU\\MSGS\\ZUMSGS\\00001.MES";
    SeamGuard seams;
    dos_seam.lstat = counting_spelling_lstat;
    spelling_looks = 0;
    errno = 0;
    EXPECT_LT(dos_open(text, dos_read_write), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(spelling_looks, 0);
    EXPECT_FALSE(dos_entry_exists(text));

    write_file(drive.root / "ZU/MSGS/ZUMSGS/00001.mEs", "");
    struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (drive.root / "ZU/MSGS/ZUMSGS").c_str(), later, 0), 0);
    EXPECT_TRUE(dos_entry_exists(text));
    const int h = dos_open(text, dos_read_write);
    EXPECT_GE(h, 0);
    dos_close(h);
}

// A path translated from memory alone is kept, and given up with the names it rests
// on: after a removal by this process, the same text stands for what is left.
TEST_F(HostPathTest, AKeptTranslationFollowsARemoval) {
    const std::string r = drive.root.path();
    EXPECT_EQ(host_path("C:\\ZU\\Ab.Txt"), r + "/ZU/AB.TXT");
    EXPECT_EQ(host_path("C:\\ZU\\Ab.Txt"), r + "/ZU/AB.TXT");
    ASSERT_EQ(dos_delete("C:\\ZU\\AB.TXT"), 0);
    EXPECT_EQ(host_path("C:\\ZU\\Ab.Txt"), r + "/ZU/ab.txt");
    ASSERT_EQ(dos_delete("C:\\ZU\\Ab.Txt"), 0);
    EXPECT_EQ(host_path("C:\\ZU\\Ab.Txt"), r + "/ZU/Ab.Txt");
}

// A name of digits and a three-letter extension, as the message texts' 00001.MES, is
// looked up in each of its eight cases instead of by listing the directory, so that a
// directory of many such files costs a lookup no more than one of few: the first case
// in byte order, after the exact spelling. A name missing in every case is missing
// still, at the cost of one stat, while the directory has not changed.
TEST_F(HostPathTest, AShortNameIsLookedUpInEachCaseWithoutAListing) {
    make_dirs(drive.root / "ZU/MSGS/ZUMSGS");
    for (const char* name : {"00007.mEs", "00009.mES", "00009.Mes", "00010.mes", "00010.MeS"})
        write_file(drive.root / (std::string("ZU/MSGS/ZUMSGS/") + name), "");
    SeamGuard seams;
    dos_seam.opendir = counting_opendir;
    dos_seam.stat = counting_stat;
    dos_seam.lstat = counting_lstat;
    const std::string dir = drive.root.path() + "/ZU/MSGS/ZUMSGS/";
    struct Case {
        const char* dos;
        std::string host;
        int most_asks;  // the stat and lstat calls at most, the directories on the way included
    } cases[] = {
        {"C:\\ZU\\MSGS\\ZUMSGS\\00007.MES", dir + "00007.mEs", 3 + 8 + 1},
        {"C:\\ZU\\MSGS\\ZUMSGS\\00009.MES", dir + "00009.Mes", 8 + 1},
        {"C:\\ZU\\MSGS\\ZUMSGS\\00010.mes", dir + "00010.mes", 1},
        {"C:\\ZU\\MSGS\\ZUMSGS\\00008.MES", dir + "00008.MES", 8 + 1},
        {"C:\\ZU\\MSGS\\ZUMSGS\\00008.MES", dir + "00008.MES", 1},
        {"C:\\ZU\\MSGS\\ZUMSGS\\00011", dir + "00011", 2},
    };
    directory_reads = 0;
    for (const Case& c : cases) {
        status_asks = 0;
        EXPECT_EQ(host_path(c.dos), c.host) << c.dos;
        EXPECT_LE(status_asks, c.most_asks) << c.dos;
    }
    EXPECT_EQ(directory_reads, 0) << "no directory was listed";
    status_asks = 0;
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00007.MES"), dir + "00007.mEs");
    EXPECT_EQ(status_asks, 0) << "a case found is known";
    std::filesystem::rename(dir + "00007.mEs", dir + "00007.MeS");
    int h = dos_open("C:\\ZU\\MSGS\\ZUMSGS\\00007.MES", dos_read_only);
    EXPECT_GE(h, 0) << "a case gone is looked up again";
    dos_close(h);

    // Another program makes the missing name in another case: found once the
    // directory's change time differs.
    write_file(drive.root / "ZU/MSGS/ZUMSGS/00008.mes", "");
    struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (drive.root / "ZU/MSGS/ZUMSGS").c_str(), later, 0), 0);
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00008.MES"), dir + "00008.mes");
}

int refused_path_open(const char* path, int flags, mode_t mode) {
    if (flags & O_PATH) {
        errno = EACCES;
        return -1;
    }
    return dos_real_seams.open(path, flags, mode);
}

// A name's cases are looked at through a handle on their directory, or by their whole
// paths where no handle is to be had; either way finds the same entry.
TEST_F(HostPathTest, CasesAreFoundWithOrWithoutAHandleOnTheDirectory) {
    make_dirs(drive.root / "ZU/MSGS/ZUMSGS");
    write_file(drive.root / "ZU/MSGS/ZUMSGS/00007.mEs", "");
    const std::string dir = drive.root.path() + "/ZU/MSGS/ZUMSGS/";
    for (const bool handle : {true, false}) {
        SeamGuard seams;
        if (!handle) dos_seam.open = refused_path_open;
        EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00007.MES"), dir + "00007.mEs") << handle;
        EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00008.MES"), dir + "00008.MES") << handle;
        EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00008.MES"), dir + "00008.MES") << handle;
    }
}

// A name this process makes right after a lookup found it missing leaves the other
// missing names missing, without a look at each of their cases, while what it makes
// is found in every spelling; a change by another program afterwards is still seen.
TEST_F(HostPathTest, MissingNamesStayKnownAcrossANameThisProcessMakes) {
    make_dirs(drive.root / "ZU/MSGS/ZUMSGS");
    SeamGuard seams;
    dos_seam.stat = counting_stat;
    dos_seam.lstat = counting_lstat;
    const std::string dir = drive.root.path() + "/ZU/MSGS/ZUMSGS/";
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00002.MES"), dir + "00002.MES");
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00001.mes"), dir + "00001.mes");
    int made = dos_create_new("C:\\ZU\\MSGS\\ZUMSGS\\00001.MES");
    ASSERT_GE(made, 0);
    dos_close(made);
    status_asks = 0;
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00002.MES"), dir + "00002.MES");
    EXPECT_EQ(status_asks, 1) << "one stat of the directory";
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00001.mes"), dir + "00001.MES");

    write_file(drive.root / "ZU/MSGS/ZUMSGS/00002.mEs", "");
    struct timespec later[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (drive.root / "ZU/MSGS/ZUMSGS").c_str(), later, 0), 0);
    EXPECT_EQ(host_path("C:\\ZU\\MSGS\\ZUMSGS\\00002.MES"), dir + "00002.mEs");
}

// Another program renames or removes a name that this process remembers on a path:
// the call that finds nothing there looks the path up afresh and is made again on
// what it finds, instead of failing on the remembered spelling.
TEST_F(HostPathTest, ARememberedNameGoneStaleIsLookedUpAfresh) {
    const std::string r = drive.root.path();
    struct Case {
        const char* what;
        const char* from;  // renamed (or removed, when TO is null) after the first lookup
        const char* to;
        bool opens;
    } cases[] = {
        {"a directory in another case", "ZU/MSGS", "ZU/Msgs", true},
        {"a file made again in another case", "ZU/MSGS/X.DAT", "ZU/MSGS/x.dat", true},
        {"a directory removed", "ZU/MSGS", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeamGuard seams;
        std::filesystem::remove_all(drive.root / "ZU/MSGS");
        std::filesystem::remove_all(drive.root / "ZU/Msgs");
        make_dirs(drive.root / "ZU/MSGS");
        write_file(drive.root / "ZU/MSGS/X.DAT", "x");
        int h = dos_open("C:\\ZU\\MSGS\\X.DAT", dos_read_only);
        ASSERT_GE(h, 0);
        dos_close(h);
        if (c.to) {
            std::filesystem::rename(drive.root / c.from, drive.root / c.to);
        } else {
            std::filesystem::remove_all(drive.root / c.from);
        }
        errno = 0;
        h = dos_open("C:\\ZU\\MSGS\\X.DAT", dos_read_only);
        EXPECT_EQ(h >= 0, c.opens);
        if (h >= 0) dos_close(h);
        if (!c.opens) {
            EXPECT_EQ(errno, ENOENT);
        }
        EXPECT_EQ(dos_entry_exists("C:\\ZU\\MSGS\\X.DAT"), c.opens);
    }
    // A directory made where a remembered one was renamed lands in the renamed one.
    ASSERT_EQ(dos_mkdir("C:\\ZU\\MSGS\\SUB"), -1) << "the removed directory is not there";
    make_dirs(drive.root / "ZU/Msgs");
    ASSERT_EQ(dos_mkdir("C:\\ZU\\MSGS\\SUB"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(drive.root / "ZU/Msgs/SUB"));
    std::filesystem::rename(drive.root / "ZU/Msgs", drive.root / "ZU/MSGS");
    ASSERT_EQ(dos_delete("C:\\ZU\\MSGS\\SUB\\NONE"), -1);
    EXPECT_EQ(host_path("C:\\ZU\\msgs\\sub"), r + "/ZU/MSGS/SUB");
}

}  // namespace
