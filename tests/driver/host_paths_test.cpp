// The host's paths from ZUPATH and ZU.CNF, and the caller on line from ZUUSER.BBS.
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/driver_fixture.h"
#include "posting/host_paths.h"
#include "common/run_step.h"
#include "common/scoped_env.h"

namespace {

// The blank and the bell before the newline belong to the expected line; a comparison fails
// without them.
std::string cannot_open(const std::string& path) { return "MEMOCAST: Can not open => " + path + " \a\n"; }

// ---- Runs of the program -------------------------------------------------------

class HostPathRuns : public ::testing::TestWithParam<ZuForm> {
protected:
    HostTree host;
};

// The new tree has no ZU.CNF, so a run whose options pass stops at opening that file with code 99.
// The printed path is the proof that parsing got through.
TEST_P(HostPathRuns, AcceptedOptionsGoOnToReadZuCnf) {
    const std::vector<std::vector<std::string>> accepted = {
        {"/I"},
        {"/Imemocast.inp", "-f", "/l", "/R", "/N"},
        {"/I" + std::string(79, 'N')},
        {"/a!T"},
        {"/aF", "/U"},
        {"-u", "/a*"},
        {"/Mc:\\base", "/aFT"},
        {"/Mc:\\" + std::string(64, 'B'), "/aFT"},  // 67 characters of path
        {"/U", "/R"},
    };
    for (const auto& args : accepted) {
        RunResult r = run_memocast(args, host.options(GetParam()));
        EXPECT_EQ(r.out, banner() + cannot_open(host.zupath_text(GetParam()) + "ZU.CNF")) << args[0];
        EXPECT_EQ(r.exit_code, 99) << args[0];
    }
}

TEST_P(HostPathRuns, MissingCallerFileIsError1WithItsPath) {
    // ZU.CNF has to be there, or the run would stop at it and not reach the caller file. /U and /M
    // both need the caller, so both are tried.
    host.write_zu_text("ZU.CNF", "LR C:\\ZU\\LAN\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/U"}, {"/Mc:\\base", "/aFT"}}) {
        RunResult r = run_memocast(args, host.options(GetParam()));
        EXPECT_EQ(r.out, banner() + cannot_open(host.zupath_text(GetParam()) + "ZUUSER.BBS")) << args[0];
        EXPECT_EQ(r.exit_code, 99);
    }
}

TEST_P(HostPathRuns, OverlongLanPathEndsTheRunNamingItsKey) {
    // 3 + 77 makes 80 characters, over the limit even before the backslash is added; the message
    // shows the value with it, 81 in all.
    const std::string value = "C:\\" + std::string(77, 'L');
    host.write_zu_text("ZU.CNF", "LR " + value + "\n");
    RunResult r = run_memocast({"/I"}, host.options(GetParam()));
    EXPECT_EQ(r.out, banner() + "MEMOCAST: LR in " + host.zupath_text(GetParam()) +
                         "ZU.CNF is longer than 79 characters => " + value + "\\ \a\n");
    EXPECT_EQ(r.exit_code, 99);
}

INSTANTIATE_TEST_SUITE_P(BothForms, HostPathRuns, ::testing::Values(ZuForm::dos, ZuForm::host),
                         zu_form_name);

TEST(ZupathRuns, TheValueIsNormalisedBeforeUse) {
    HostTree host;
    struct Case {
        std::string zupath;
        std::string zucnf;
    };
    // A leading blank is dropped, a closing backslash is not doubled, and c:/zu gains a backslash
    // although it has a slash inside. An empty ZUPATH stays empty, so the program looks for plain
    // ZU.CNF in its working directory, the tree's root, where there is none.
    for (const Case& c : {Case{"c:\\zu\\", "C:\\ZU\\ZU.CNF"}, Case{" c:\\zu", "C:\\ZU\\ZU.CNF"},
                          Case{"c:/zu", "C:/ZU\\ZU.CNF"}, Case{"d:\\zu", "D:\\ZU\\ZU.CNF"},
                          Case{"", "ZU.CNF"}}) {
        ProcessOptions o = host.options(ZuForm::dos);
        o.env["ZUPATH"] = c.zupath;
        RunResult r = run_memocast({"/I"}, o);
        EXPECT_EQ(r.out, banner() + cannot_open(c.zucnf)) << c.zupath;
        EXPECT_EQ(r.exit_code, 99);
    }
}

TEST(ZupathRuns, APathOfMoreThan79CharactersIsRefused) {
    HostTree host;
    ProcessOptions o = host.options(ZuForm::dos);
    o.env["ZUPATH"] = "c:\\" + std::string(75, 'z');  // 79 once the backslash is added
    RunResult fits = run_memocast({"/I"}, o);
    EXPECT_EQ(fits.out, banner() + cannot_open("C:\\" + std::string(75, 'Z') + "\\ZU.CNF"));

    // 3 + 76 is 79 as given, but the added backslash makes 80: the limit holds for the finished
    // path.
    o.env["ZUPATH"] = "c:\\" + std::string(76, 'z');
    RunResult r = run_memocast({"/I"}, o);
    EXPECT_EQ(r.out, banner() + "MEMOCAST: ZUPATH is longer than 79 characters => C:\\" +
                         std::string(76, 'Z') + "\\ \a\n");
    EXPECT_EQ(r.exit_code, 99);
}

// ---- In-process ----------------------------------------------------------------

TEST(ProcessPathname, NormalisesADirectoryText) {
    struct Case {
        std::string in;
        std::string out;
    };
    // In these rows, what stands ahead of the first letter or separator is dropped (a blank, the 1
    // of 1logs), and so is a newline at the end. The closing separator is a slash when the text
    // begins with one, otherwise a backslash, and one already there is not doubled. Empty text
    // stays empty, while a lone newline becomes a single backslash. The byte \xE9 is not
    // upper-cased.
    for (const Case& c : {Case{"c:\\zu", "C:\\ZU\\"}, Case{"c:\\zu\\", "C:\\ZU\\"},
                          Case{" c:\\zu", "C:\\ZU\\"}, Case{"c:\\zu\n", "C:\\ZU\\"},
                          Case{"\\zu\\lan", "\\ZU\\LAN\\"}, Case{"1logs", "LOGS\\"},
                          Case{"/srv/bbs", "/SRV/BBS/"}, Case{"/srv/bbs/", "/SRV/BBS/"},
                          Case{"c:/zu/", "C:/ZU/"}, Case{"c:\xE9t\xE9", "C:\xE9T\xE9\\"},
                          Case{"", ""}, Case{"\n", "\\"}}) {
        std::string p = c.in;
        PROCESS_PATHNAME(p);
        EXPECT_EQ(p, c.out) << c.in;
    }
}

TEST(Delete, RemovesUpToSizeCharacters) {
    struct Case {
        std::string text;
        int start;
        int size;
        std::string out;
    };
    // start counts from 1: start 2 and size 3 take BCD out of ABCDEF. A size past the end removes
    // what is left, as 4,5 does with DEF, and a start past the end changes nothing.
    for (const Case& c : {Case{"ABCDEF", 2, 3, "AEF"}, Case{"ABCDEF", 4, 5, "ABC"},
                          Case{"ABCDEF", 1, 1, "BCDEF"}, Case{"ABCDEF", 6, 1, "ABCDE"},
                          Case{"ABCDEF", 7, 1, "ABCDEF"}, Case{"", 1, 1, ""}}) {
        std::string d = c.text;
        DELETE(d, c.start, c.size);
        EXPECT_EQ(d, c.out) << c.text << " " << c.start << "," << c.size;
    }
}

// ZU.CNF and ZUUSER.BBS in a tree reached through drive C.
class HostFiles : public ::testing::Test {
protected:
    // Set by hand in its finished form, upper case with the closing backslash, because the tests
    // of this fixture do not go through the program's own reading of ZUPATH.
    void SetUp() override { paths.ZUPATH = "C:\\ZU\\"; }
    HostTree host;
    // Members are initialised in the order they are declared, so host must stay above drive, whose
    // initialiser reads host.root.
    ScopedEnv drive{"MEMOCAST_DRIVE_C", host.root.path().c_str()};
    HostPaths paths;
    CallerNames caller;
};

TEST_F(HostFiles, KeysOfZuCnfWithTheirFallbacks) {
    struct Case {
        std::string cnf;  // written as a DOS text file
        std::string lan;
        std::string bbs;
        std::string log;
    };
    const Case cases[] = {
        {"", "C:\\ZU\\", "C:\\ZU\\", ""},
        {"LR C:\\ZU\\LAN\nBB D:\\BBS\nLO c:\\logs\n", "C:\\ZU\\LAN\\", "D:\\BBS\\", "C:\\LOGS\\"},
        {"LR C:\\ZU\\LAN\n", "C:\\ZU\\LAN\\", "C:\\ZU\\LAN\\", ""},
        {"LR C:\\ZU\\LAN\\\n", "C:\\ZU\\LAN\\\\", "C:\\ZU\\LAN\\\\", ""},
        {"LR \\ZU\\LAN\nBB 2:\\BBS\n", "C:\\ZU\\", "C:\\ZU\\", ""},
        {"LR\nBB \nLO\n", "C:\\ZU\\", "C:\\ZU\\", ""},
        {"lr C:\\LOWER\nbb C:\\LOWER\nlo C:\\LOWER\n", "C:\\ZU\\", "C:\\ZU\\", ""},
        {"LR C:\\FIRST\nLR C:\\SECOND\n", "C:\\FIRST\\", "C:\\FIRST\\", ""},
        {"; comment\nXX other\nLR=e:\\lan\n", "e:\\lan\\", "e:\\lan\\", ""},
        {"LR C:\\ZU\\LAN  \n", "C:\\ZU\\LAN  \\", "C:\\ZU\\LAN  \\", ""},
        {"LR /srv/lan\nBB /srv/bbs/\nLO /var/log\n", "/srv/lan/", "/srv/bbs//", "/VAR/LOG/"},
        {"LO 1logs\n", "C:\\ZU\\", "C:\\ZU\\", "LOGS\\"},
        {"LO \\logs\n", "C:\\ZU\\", "C:\\ZU\\", "\\LOGS\\"},
        {"BB C:\\BBS\nLR C:\\LAST", "C:\\LAST\\", "C:\\BBS\\", ""},
        // A line is read in pieces of 99 characters: the second piece of a long line
        // is looked at as a line of its own.
        {"XX" + std::string(97, '9') + "LR C:\\PIECE\n", "C:\\PIECE\\", "C:\\PIECE\\", ""},
    };
    // paths is the same object throughout, so each call must overwrite what the last row left: the
    // third row expects an empty log path right after C:\LOGS\.
    for (const Case& c : cases) {
        host.write_zu_text("ZU.CNF", c.cnf);
        derive_host_paths(paths);
        EXPECT_EQ(paths.LANPATH, c.lan) << c.cnf;
        EXPECT_EQ(paths.BBSPATH, c.bbs) << c.cnf;
        EXPECT_EQ(paths.DEFAULT_LOG_PATH, c.log) << c.cnf;
        EXPECT_EQ(paths.ZULOG, c.log + "MEMOCAST.LOG") << c.cnf;
        EXPECT_EQ(paths.ZUCNF, "C:\\ZU\\ZU.CNF");
    }
}

TEST_F(HostFiles, ScanReturnsTheWholeLineWithoutItsLineEnd) {
    host.write_zu_text("ZU.CNF", "LR C:\\ZU\\LAN\nLO\n");
    // The key comes back with its value, and a key without a value still returns its own text,
    // which tells LO apart from the missing BB.
    EXPECT_EQ(SCAN_CNF_FOR(paths, "LR"), "LR C:\\ZU\\LAN");
    EXPECT_EQ(SCAN_CNF_FOR(paths, "LO"), "LO");
    EXPECT_EQ(SCAN_CNF_FOR(paths, "BB"), "");
    // write_file goes round dos_text_image to place the bytes as given. The 0x1A ends the DOS
    // text, so the LR line stops before it and the BB line behind it is not found.
    write_file(host.zu_file("ZU.CNF"), "LR C:\\CUT\x1A\nBB C:\\AFTER\n");
    EXPECT_EQ(SCAN_CNF_FOR(paths, "LR"), "LR C:\\CUT");
    EXPECT_EQ(SCAN_CNF_FOR(paths, "BB"), "");
}

TEST_F(HostFiles, OverlongDerivedPathsEndTheRun) {
    const std::string log = std::string(78, 'G');  // gains a backslash: 79 characters
    host.write_zu_text("ZU.CNF", "LO " + log + "\n");
    derive_host_paths(paths);
    EXPECT_EQ(paths.DEFAULT_LOG_PATH, log + "\\");

    // One more letter makes 79, and the backslash takes the path to 80, one over. The BB value
    // below is 3 + 77, already 80 before its separator.
    host.write_zu_text("ZU.CNF", "LO " + log + "G\n");
    EXPECT_EQ(run_step([&] { derive_host_paths(paths); }).code, 99);
    host.write_zu_text("ZU.CNF", "BB C:\\" + std::string(77, 'B') + "\n");
    EXPECT_EQ(run_step([&] { derive_host_paths(paths); }).code, 99);
}

TEST_F(HostFiles, CallerWordsFromZuuserBbs) {
    struct Case {
        std::string file;
        std::string fname;
        std::string lname;
        std::string totname;
        std::string ansi;
    };
    const std::string long_first = std::string(40, 'F');
    const std::string long_last = std::string(120, 'L');  // runs across two pieces of its line
    // Words are taken by position across blanks, tabs and line ends: the second and third are the
    // names, the sixth is ANSI, and later ones are ignored. TOTNAME is joined with a blank even
    // when a name is missing, so an empty file gives a single blank.
    const Case cases[] = {
        {"9 SAM SAMPLE X 2400 ANSI\n", "SAM", "SAMPLE", "SAM SAMPLE", "ANSI"},
        {"9\nSAM\n\tSAMPLE\n\nX 2400\n  ANSI EXTRA WORDS\n", "SAM", "SAMPLE", "SAM SAMPLE", "ANSI"},
        {"9 Sam sample", "Sam", "sample", "Sam sample", ""},
        {"9 SAM\n", "SAM", "", "SAM ", ""},
        {"", "", "", " ", ""},
        {"9 " + long_first + " " + long_last + " X 2400 ANSI\n", long_first, long_last,
         long_first + " " + long_last, "ANSI"},
    };
    for (const Case& c : cases) {
        // The file is written in lower case but read as ZUUSER.BBS, so on a case-sensitive system
        // each row also needs the drive lookup to ignore case.
        host.write_zu_text("zuuser.bbs", c.file);
        read_current_caller(paths, caller);
        EXPECT_EQ(paths.ZUUSER, "C:\\ZU\\ZUUSER.BBS");
        EXPECT_EQ(caller.FNAME, c.fname) << c.file;
        EXPECT_EQ(caller.LNAME, c.lname) << c.file;
        EXPECT_EQ(caller.TOTNAME, c.totname) << c.file;
        EXPECT_EQ(caller.ANSI, c.ansi) << c.file;
    }
    host.write_zu_text("zuuser.bbs", "9 SAM SAMPLE X 2400 ANSI\n");
    read_current_caller(paths, caller);
    EXPECT_EQ(caller.LEVEL, "9");
    EXPECT_EQ(caller.ACCESS, "X");
    EXPECT_EQ(caller.SPEED, "2400");
}

}  // namespace
