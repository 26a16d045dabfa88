// memotool base list|show|check on a message base laid out by hand, sound and
// damaged in the ways a crash or a faulty program leaves one.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "common/read_only_files.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "host/message_record.h"
#include "memotool/base_fixture.h"
#include "memotool/heap_peak.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"

namespace {

TEST_F(BaseCommandsTest, ListShowsOneEscapedLinePerRecord) {
    // The DOS form through a drive mapping, in another case than on disk.
    RunResult list = memotool({"base", "list", "d:\\base"});
    EXPECT_EQ(list.exit_code, 0);
    // Sender, addressee and subject are as wide as their longest value.
    std::string expected =
        "NUMBER D DATE     TIME  PRIV FROM      TO          SUBJECT         NET/NODE\n"
        "     1 -  4-24-94 09:05 PUB  SYSOP     SAM SAMPLE  Welcome aboard  0/0\n"
        "     2 D  4-24-94 09:05 PRI  JANE DOE  \\x15NALL    Tab\\there       0/0\n"
        "     3 -  4-24-94 09:05 NOK  SYSOP     JANE DOE    Network news    123/456\n";
    EXPECT_EQ(list.out, expected);
}

TEST_F(BaseCommandsTest, ShowPrintsTheRecordInFullAndItsText) {
    RunResult show = memotool({"base", "show", base(), "2"});
    EXPECT_EQ(show.exit_code, 0);
    EXPECT_EQ(show.out,
              "number:    2\n"
              "record:    2 at offset 128\n"
              "deleted:   1\n"
              "from:      JANE DOE\n"
              "to:        \\x15NALL\n"
              "subject:   Tab\\there\n"
              "date:       4-24-94\n"
              "time:      09:05\n"
              "weekday:   1 (Sunday)\n"
              "privacy:   1 (PRI, private)\n"
              "net/node:  0/0\n"
              "flags:     0\n"
              "filler:    0\n"
              "received:  0\n"
              "replies:   0 0 0\n"
              "original:  0\n"
              "text file: " + base() + "\\ZUMSGS\\00001.MES\n"
              "marker:    1\n"
              "text:\n"
              "    Bell\\x07 and \\\\ here\n");

    RunResult last = memotool({"base", "show", base(), "3"});
    EXPECT_EQ(last.exit_code, 0);
    EXPECT_NE(last.out.find("text:\n    Last line without a line end\n"), std::string::npos);
}

TEST_F(BaseCommandsTest, ShowRefusesAnAbsentNumberOrABadOne) {
    RunResult absent = memotool({"base", "show", base(), "4"});
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.err, "memotool: no message numbered 4 in " + base() + "\\MESSAGE.CTL\n");
    for (const char* bad : {"x", "65536", "-1", ""})
        EXPECT_EQ(memotool({"base", "show", base(), bad}).exit_code, 2) << bad;
}

TEST_F(BaseCommandsTest, CheckFindsASoundBaseSound) {
    RunResult check = memotool({"base", "check", base()});
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.out, "sound: 3 messages, numbers 1 to 3, every text present once under its marker\n");
}

TEST_F(BaseCommandsTest, CheckReportsEachDamageOnItsOwnLine) {
    const std::string mes = base() + "\\ZUMSGS\\00001.MES";
    struct Damage {
        const char* what;
        std::string control, texts;
        std::vector<std::string> lines;
    };
    const std::string first = control_record(messages[0]);
    const std::string second = control_record(messages[1]);
    const std::string third = control_record(messages[2]);
    const std::string b0 = block('0', "a\r\n"), b1 = block('1', "b\r\n"), b2 = block('2', "c\r\n");
    const std::vector<Damage> damages = {
        {"a record cut short", control + third.substr(0, 50), b0 + b1 + b2,
         {"partial record: " + base() + "\\MESSAGE.CTL is 434 bytes: its last 50 bytes at offset 384 "
          "are no whole record"}},
        {"numbers out of order", first + third + second, b0 + b1 + b2,
         {"out of order: record 3 (offset 256) has number 2 after number 3"}},
        {"a missing block", control, b0 + b2,
         {"missing block: message 2 has no block under marker 1 in " + mes}},
        {"a block under the wrong marker", control, b0 + block('5', "b\r\n") + b2,
         {"missing block: message 2 has no block under marker 1 in " + mes,
          "stray block: " + mes + " holds a block under marker 5 at offset 14 that no message owns"}},
        {"a block present twice", control, b0 + b1 + b2 + b2,
         {"duplicate block: message 3 has 2 blocks under marker 2 in " + mes}},
    };
    for (const Damage& d : damages) {
        control = d.control;
        texts = d.texts;
        write_all();
        RunResult check = memotool({"base", "check", base()});
        std::string expected;
        for (const std::string& line : d.lines) expected += line + "\n";
        EXPECT_EQ(check.exit_code, 1) << d.what;
        EXPECT_EQ(check.out, expected) << d.what;
    }
}

// The check reads the control file in pieces: a base longer than one piece is
// checked whole, and an order broken across two pieces is still seen.
TEST_F(BaseCommandsTest, CheckReadsAControlFileLongerThanOnePiece) {
    std::map<uint16_t, std::string> files;
    std::vector<std::string> records;
    for (uint16_t number = 1; number <= 1030; ++number) {
        records.push_back(control_record({number, "SYSOP", "SAM SAMPLE", "Hello", 0, 0, 0, 0}));
        MessageTextPlace place = text_place_of(number);
        files[place.file_number] += block(place.marker_digit, "text\r\n");
    }
    for (const auto& [file_number, bytes] : files) {
        char name[16];
        std::snprintf(name, sizeof name, "%05u.MES", file_number);
        write_file(base() + "/ZUMSGS/" + name, bytes);
    }
    auto check_with = [&](const std::vector<std::string>& in_order) {
        std::string bytes;
        for (const std::string& r : in_order) bytes += r;
        write_file(base() + "/MESSAGE.CTL", bytes);
        return memotool({"base", "check", base()});
    };
    RunResult sound = check_with(records);
    EXPECT_EQ(sound.exit_code, 0);
    EXPECT_EQ(sound.out, "sound: 1030 messages, numbers 1 to 1030, every text present once under its marker\n");
    std::swap(records[511], records[512]);
    RunResult swapped = check_with(records);
    EXPECT_EQ(swapped.exit_code, 1);
    EXPECT_EQ(swapped.out, "out of order: record 513 (offset 65536) has number 512 after number 513\n");
}

// The commands that read every record take the same memory for a control file of
// any length: the records pass in pieces, never held whole (8 MB of records here,
// far above the bound), and the listing's widths are taken in a pass of their own.
TEST_F(BaseCommandsTest, ReadsAControlFileOfAnyLengthInTheSameMemory) {
    constexpr size_t bound = 1 << 20;
    std::string records;
    while (records.size() < 8 * bound) records += control;
    write_file(base() + "/MESSAGE.CTL", records);
    const std::vector<std::vector<std::string>> commands = {{"base", "list", base()},
                                                            {"base", "list", base(), "--json"},
                                                            {"base", "show", base(), "2"},
                                                            {"base", "export", base()},
                                                            {"base", "check", base()}};
    for (const std::vector<std::string>& args : commands) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        HeapPeak heap;
        const int status = run_memotool(args, "UTF-8");
        const size_t held = heap.bytes();
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, args[1] == "check" ? 1 : 0) << args[1] << " " << err;  // check: numbers repeat
        EXPECT_FALSE(out.empty()) << args[1];
        EXPECT_LT(held, bound) << args[1] << (args.size() > 3 ? " " + args[3] : "");
    }
}

// export reads the text files after the records have been read and the posters'
// lock given back, however slowly its output is taken.
TEST_F(BaseCommandsTest, ExportReadsTheTextsWithTheBaseFree) {
    static std::string control_file;
    static int texts_opened, opened_while_held;
    control_file = base() + "/MESSAGE.CTL";
    texts_opened = opened_while_held = 0;
    SeamGuard seams;
    dos_seam.open = [](const char* path, int flags, mode_t mode) {
        if (std::string(path).find("ZUMSGS") != std::string::npos) {
            ++texts_opened;
            if (!whole_file_free(control_file)) ++opened_while_held;
        }
        return dos_real_seams.open(path, flags, mode);
    };
    RunResult r = run_in_process({"base", "export", base()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GT(texts_opened, 0);
    EXPECT_EQ(opened_while_held, 0);
}

// list and export refuse, before they write anything, a copy of the records that the
// temporary directory cannot take (here a file size limit below the control file's).
TEST_F(BaseCommandsTest, RefusesACopyOfTheRecordsThatCannotBeWritten) {
    ProcessOptions options;
    options.env["MEMOCAST_DRIVE_D"] = root.path();
    options.file_size_limit = 200;
    for (const char* command : {"list", "export"}) {
        RunResult r = run_program(MEMOTOOL_BIN, {"base", command, base()}, options);
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_EQ(r.err, "memotool: cannot copy " + base() + "\\MESSAGE.CTL: the temporary file cannot be written\n")
            << command;
    }
}

// Blocks that no record holds are found in every text file of the base: also in a
// file that no record names yet, and when the control file was cut to nothing.
TEST_F(BaseCommandsTest, CheckLooksForOrphanBlocksInEveryTextFile) {
    const std::string orphan = block('0', "dead posting\r\n");
    write_file(base() + "/ZUMSGS/00002.MES", orphan);
    write_file(base() + "/ZUMSGS/NOTES.TXT", orphan);  // not a text file of the base
    RunResult check = memotool({"base", "check", base()});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out, "stray block: " + base() + "\\ZUMSGS\\00002.MES holds a block under marker 0 at "
                         "offset 2 that no message owns\n");

    std::remove((base() + "/ZUMSGS/00002.MES").c_str());
    control.clear();
    write_all();
    check = memotool({"base", "check", base()});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 3) << check.out;
    EXPECT_EQ(check.out.find("stray block: " + base() + "\\ZUMSGS\\00001.MES holds a block under marker 0"), 0u)
        << check.out;
}

TEST_F(BaseCommandsTest, CheckReportsAMissingTextFileAndControlFile) {
    std::remove((base() + "/ZUMSGS/00001.MES").c_str());
    RunResult check = memotool({"base", "check", base()});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out.find("missing block: message 1: " + base() + "\\ZUMSGS\\00001.MES cannot be opened\n"), 0u);

    RunResult none = memotool({"base", "check", root / "NOBASE"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err, "memotool: cannot open " + (root / "NOBASE") + "\\MESSAGE.CTL\n");
}

TEST_F(BaseCommandsTest, RefusesAControlFileThatCannotHoldTheLock) {
    // Open for reading only, the control file cannot take the posters' lock, and
    // without it a message could be seen half appended: every command refuses.
    ReadOnlyFiles read_only({base() + "/MESSAGE.CTL"});
    const std::vector<std::vector<std::string>> commands = {
        {"base", "list", base()}, {"base", "show", base(), "1"}, {"base", "check", base()}, {"base", "export", base()}};
    for (const std::vector<std::string>& args : commands) {
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 1) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
        EXPECT_EQ(r.err, "memotool: cannot lock " + base() +
                             "\\MESSAGE.CTL (it opens for reading only, and its lock needs it open for writing)\n")
            << args[1];
    }
}

TEST_F(BaseCommandsTest, EveryWayOutUnlocksAndClosesTheBase) {
    // The control file's lock and handle and the text file's handle are given back
    // after a listing, a message shown, a number not found, a check and an export.
    const std::vector<std::string> files = {base() + "/MESSAGE.CTL", base() + "/ZUMSGS/00001.MES"};
    const std::vector<GivesBackCase> cases = {
        {{"base", "list", base()}, 0},
        {{"base", "show", base(), "2"}, 0},
        {{"base", "show", base(), "9"}, 1},
        {{"base", "check", base()}, 0},
        {{"base", "export", base()}, 0},
    };
    for (const GivesBackCase& c : cases) expect_gives_back(c, files);
}

TEST_F(BaseCommandsTest, ReadsUnderThePostersLockOnceItIsFree) {
    // A poster holds the whole control file, as during an append. memotool asks again
    // as posters do, every 9 ticks (about half a second) up to 20 times: it gets the
    // lock at the next attempt after the holder lets go, and says so in its own words
    // when the last attempt, some 9.9 s after the first, still finds it held.
    const struct {
        const char* what;
        uint64_t let_go_ms;  // 0: held throughout
        int status;
        std::string out;
        uint64_t least_ms, most_ms;  // the time waited
    } cases[] = {
        {"let go after 1.5 s", 1500, 0,
         "sound: 3 messages, numbers 1 to 3, every text present once under its marker\n", 1500, 2000},
        {"held throughout", 0, 1,
         "memotool: waiting for the lock on " + base() + "\\MESSAGE.CTL, held by another program...\n"
         "memotool: cannot lock " + base() +
             "\\MESSAGE.CTL (another program holds it, or the file system has no locks)\n",
         9500, 10400},
    };
    for (const auto& c : cases) {
        SeamGuard seams;
        FakeClock& clock = seams.install_fake_clock();
        Holder poster(base() + "/MESSAGE.CTL", 0, whole_length);
        clock.on_pause([&](std::size_t) {
            if (c.let_go_ms != 0 && clock.waited_ms() >= c.let_go_ms) poster.let_go();
        });
        RunResult check = run_in_process({"base", "check", base()});
        poster.let_go();
        EXPECT_EQ(check.exit_code, c.status) << c.what;
        EXPECT_EQ(c.status == 0 ? check.out : check.err, c.out) << c.what;
        EXPECT_GE(clock.waited_ms(), c.least_ms) << c.what;
        EXPECT_LT(clock.waited_ms(), c.most_ms) << c.what;
    }
}

}  // namespace
