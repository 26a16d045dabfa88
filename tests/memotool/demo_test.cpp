// memotool demo, MEMOCAST run against the host it writes, the bases that run leaves
// inspected by memotool base, and the script behind make demo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"

namespace {

// Runs the built memotool and memocast as separate processes on temporary directories and reads
// back the files and reports they leave. The usual path is demo to write a host, memocast to post
// into its bases, then the users and base commands to inspect the result. MEMOCAST_DRIVE_C makes a
// real directory stand for drive C, so that C:\ZU\LAN is found below the host; with an empty
// drive_c the memotool helper does not set it. The last test leaves the whole sequence to a shell
// script.
RunResult memotool(const std::vector<std::string>& args, const std::string& drive_c = "") {
    ProcessOptions options;
    if (!drive_c.empty()) options.env["MEMOCAST_DRIVE_C"] = drive_c;
    return run_program(MEMOTOOL_BIN, args, options);
}

// The two variables speak of the same host in different terms: MEMOCAST_DRIVE_C holds the real
// path, ZUPATH the DOS path that is looked up below it. Giving ZUPATH the real path would bring
// back the long path that the drive is there to hide.
RunResult memocast(const std::string& host, const std::vector<std::string>& args) {
    ProcessOptions options;
    options.cwd = host;
    options.env["MEMOCAST_DRIVE_C"] = host;
    options.env["ZUPATH"] = "C:\\ZU";
    return run_program(MEMOCAST_BIN, args, options);
}


// Follows one demo run from the configuration through the message areas and texts to the user
// file, reading the files directly and then the users through memotool.
TEST(DemoTest, WritesACompleteHostIntoANewDirectory) {
    TempDir root;
    // A host path far longer than a DOS path text may be: the host reaches it by drive.
    const std::string host = root / ("new-" + std::string(80, 'x'));
    RunResult demo = memotool({"demo", host});
    // An assertion that stops the test, since the checks below read what this run wrote.
    ASSERT_EQ(demo.exit_code, 0) << demo.out;

    const std::string zu = host + "/ZU";
    // Compared whole: the lines end in CR LF, and the paths name drive C, not the directory the
    // host really lies in.
    EXPECT_EQ(read_file(zu + "/ZU.CNF"),
              "; Demo host configuration: LAN, BBS and log paths\r\n"
              "LR C:\\ZU\\LAN\r\nBB C:\\ZU\\BBS\r\nLO C:\\ZU\\LOGS\r\n");
    EXPECT_EQ(read_file(zu + "/ZUUSER.BBS"), "F SAM SAMPLE F 28800 ANSI\r\n");
    std::string areas = read_file(zu + "/BBS/ZUMDIR.BBS");
    // An area's line puts a one-character mark directly before the DOS path, so each pattern pins
    // the mark and the path together.
    for (const char* area : {"^C:\\ZU\\MSGS\\GENERAL", "~C:\\ZU\\MSGS\\NETMAIL",
                             "<C:\\ZU\\MSGS\\NEWS", "$C:\\ZU\\MSGS\\PRIVATE"}) {
        EXPECT_NE(areas.find(area), std::string::npos) << area;
        // The first 12 characters are the mark and C:\ZU\MSGS\, so "^C:\ZU\MSGS\GENERAL" leaves
        // GENERAL.
        std::string base = zu + "/MSGS/" + (std::string(area).substr(12));
        EXPECT_TRUE(file_exists(base + "/MESSAGE.CTL")) << base;
        // Existence is checked apart from emptiness: a new base has its MESSAGE.CTL, with no
        // message in it yet.
        EXPECT_EQ(read_file(base + "/MESSAGE.CTL"), "") << base;
        EXPECT_TRUE(file_exists(base + "/ZUMSGS")) << base;
    }
    // The pattern starts with the end of the line before, so it counts "#|" at the start of a line
    // and not inside one.
    EXPECT_EQ(count_of(read_file(zu + "/MEMOCAST.OPT"), "\r\n#|"), 3u);
    // Joined because it is enough for a placeholder to stand in one of the three texts.
    std::string texts = read_file(zu + "/TEXTS/WELCOME.TXT") + read_file(zu + "/TEXTS/TOTALS.TXT") +
                        read_file(zu + "/TEXTS/NETNEWS.TXT");
    // The CR ties a placeholder to the end of its line. Without it "%R" would also be found in
    // "%RF", and "%X" in "%XF".
    for (const char* placeholder : {"%F\r", "%RF\r", "%XF\r", "%R\r", "%X\r"})
        EXPECT_NE(texts.find(placeholder), std::string::npos) << placeholder;

    // The user file is the record manager's: its users are found through it, by DOS path.
    RunResult sam = memotool({"users", "show", "C:\\ZU\\LAN", "sam sample"}, host);
    EXPECT_EQ(sam.exit_code, 0);
    // The name was asked for in lower case, while ZUUSER.BBS spells it in capitals.
    EXPECT_NE(sam.out.find("level:          F\n"), std::string::npos) << sam.out;
    EXPECT_EQ(read_file(zu + "/LAN/_USER.CTL").size(), 5u * 512);
}

TEST(DemoTest, RefusesADirectoryThatHoldsFilesAndTakesAnEmptyOne) {
    TempDir used;
    write_file(used / "KEEP.TXT", "mine");
    RunResult refused = memotool({"demo", used.path()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "memotool: " + used.path() +
                               " already holds files; give a new or empty directory\n");
    // The refusal has to come before the first write: the file is unchanged and no ZU stands
    // beside it.
    EXPECT_EQ(read_file(used / "KEEP.TXT"), "mine");
    EXPECT_FALSE(file_exists(used / "ZU"));

    TempDir empty;
    EXPECT_EQ(memotool({"demo", empty.path()}).exit_code, 0);
    EXPECT_TRUE(file_exists(empty / "ZU/MEMOCAST.OPT"));
    // The second call meets the files of the first, so demo does not write over a host of its own
    // making either.
    EXPECT_EQ(memotool({"demo", empty.path()}).exit_code, 1);
}

// The directory's missing parents are made, as mkdir -p makes them.
TEST(DemoTest, NamesARelativeDirectoryAbsolutelyInItsHintAndMakesItsParents) {
    TempDir work;
    ProcessOptions options;
    // The relative argument is resolved against this directory, not the test's own.
    options.cwd = work.path();
    RunResult demo = run_program(MEMOTOOL_BIN, {"demo", "new/parents/host"}, options);
    ASSERT_EQ(demo.exit_code, 0) << demo.out << demo.err;
    // The / binds tighter than the +, so the path is joined first. The hint has to be a line of
    // its own that can be pasted into a shell from any directory: the path is absolute, and the
    // quotes keep the backslash of C:\ZU.
    EXPECT_NE(demo.out.find("\n  MEMOCAST_DRIVE_C=" + work / "new/parents/host" +
                            " ZUPATH='C:\\ZU' memocast /I\n"),
              std::string::npos) << demo.out;
    EXPECT_TRUE(file_exists(work / "new/parents/host/ZU/LAN/_USER.CTL"));

    // A parent that is a file cannot be made.
    write_file(work / "plain", "");
    RunResult refused = run_program(MEMOTOOL_BIN, {"demo", "plain/host"}, options);
    EXPECT_EQ(refused.exit_code, 1);
    // The message names the directory that was wanted, made absolute, and not the file that stands
    // in its way.
    EXPECT_EQ(refused.err, "memotool: cannot make the directory " + work / "plain/host" + "\n");
}

TEST(DemoTest, BasesThatMemocastWritesCheckSoundAcrossTextFiles) {
    TempDir root;
    const std::string host = root.path();
    ASSERT_EQ(memotool({"demo", host}).exit_code, 0);
    // Eleven runs put messages 1 to 11 into each base: 00001.MES, then 00002.MES.
    for (int run = 0; run < 11; ++run) {
        // Each run adds one message to each of the three bases checked below, so the runs must all
        // succeed for the counts to hold.
        RunResult posted = memocast(host, {"/I"});
        ASSERT_EQ(posted.exit_code, 0) << posted.out;
    }
    for (const char* base : {"GENERAL", "PRIVATE", "NETMAIL"}) {
        RunResult check = memotool({"base", "check", std::string("C:\\ZU\\MSGS\\") + base}, host);
        EXPECT_EQ(check.exit_code, 0) << base << check.out;
        EXPECT_EQ(check.out,
                  "sound: 11 messages, numbers 1 to 11, every text present once under its marker\n")
            << base;
    }
    RunResult list = memotool({"base", "list", "C:\\ZU\\MSGS\\NETMAIL"}, host);
    // One row for each run's message.
    EXPECT_EQ(count_of(list.out, " PUB  SYSOP "), 11u) << list.out;
    EXPECT_NE(list.out.find("  Network news  123/456\n"), std::string::npos);

    RunResult show = memotool({"base", "show", "C:\\ZU\\MSGS\\GENERAL", "11"}, host);
    EXPECT_EQ(show.exit_code, 0) << show.out;
    // Message 11 is the first in the second text file, so its marker is 0 again: the ten before it
    // lie in 00001.MES.
    EXPECT_NE(show.out.find("text file: C:\\ZU\\MSGS\\GENERAL\\ZUMSGS\\00002.MES\nmarker:    0\n"),
              std::string::npos)
        << show.out;
    // The placeholders carry SAM SAMPLE's totals; the "In a message to " line is gone.
    EXPECT_NE(show.out.find("text:\n    Dear SAM\n"), std::string::npos) << show.out;
    // The search may begin inside a line's indentation, so the first line can be indented further
    // than the four spaces here; the newlines pin the other three to six.
    EXPECT_NE(show.out.find("    files uploaded:       4\n"
                            "      kilobytes uploaded:   120\n"
                            "      files downloaded:     31\n"
                            "      kilobytes downloaded: 2048\n"),
              std::string::npos)
        << show.out;
    EXPECT_EQ(show.out.find("In a message to"), std::string::npos);
    // Three bases times eleven runs makes 33, so the log is added to from run to run and not begun
    // anew.
    EXPECT_EQ(count_of(read_file(host + "/ZU/LOGS/MEMOCAST.LOG"), " Sent\r\n"), 33u);

    // The same base damaged afterwards: its check fails.
    write_file(host + "/ZU/MSGS/GENERAL/ZUMSGS/00002.MES", "");
    RunResult damaged = memotool({"base", "check", "C:\\ZU\\MSGS\\GENERAL"}, host);
    EXPECT_EQ(damaged.exit_code, 1);
    // Emptying 00002.MES takes away the text of message 11 alone, so one line is the whole report.
    // It goes to standard output although the status is 1: a fault found is the check's result,
    // not a refusal.
    EXPECT_EQ(damaged.out, "missing block: message 11 has no block under marker 0 in "
                           "C:\\ZU\\MSGS\\GENERAL\\ZUMSGS\\00002.MES\n");
}

TEST(MakeDemo, ScriptWritesAFreshHostPostsAndShowsWhatWasPosted) {
    TempDir root;
    const std::string demo = root / "demo";
    make_dirs(demo + "/OLD");  // a demo left from before is replaced
    ProcessOptions options;
    // The script gets the build directory and the place for the host as its arguments.
    RunResult run = run_program("/bin/sh", {MEMOCAST_SOURCE_DIR "/tools/demo.sh", MEMOCAST_BUILD_DIR, demo},
                                options);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Unlike memotool demo, which refuses a directory that holds files, the script clears it
    // first.
    EXPECT_FALSE(file_exists(demo + "/OLD"));
    EXPECT_NE(run.out.find("ZUPATH='C:\\ZU': exit status 0)\n"), std::string::npos) << run.out;
    // A fresh host and a single run: a message 1 for each of the three bases.
    EXPECT_EQ(count_of(run.out, "\n     1 - "), 3u) << run.out;
    EXPECT_NE(run.out.find("text:\n    Dear SAM\n"), std::string::npos) << run.out;
    // In the log file " Sent" is followed by CR LF, here by the newline alone: the script's output
    // carries no CR, as the last check asks of all of it.
    EXPECT_EQ(count_of(run.out, " Sent\n"), 3u) << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

}  // namespace
