// memotool base export and --json on base list|show|check: one JSON object a line on
// standard output, every record field and the text, code page 437 read into UTF-8,
// whatever bytes the base holds; and the base's texts shown through the terminal's
// character set.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/seam_guard.h"
#include "common/test_support.h"
#include "memotool/base_fixture.h"
#include "memotool/in_process.h"
#include "platform/dos_seams.h"

namespace {

// What python3's json module reads in LINES: the number of lines, each of which must
// be an object, then ascii() of FIELD of each object.
std::string read_by_python(const std::string& lines, const std::string& field) {
    // The exit status carries the verdict: a line that is no JSON, or is not an object, makes
    // python end with an error, and the expectation below then fails with the lines in its
    // message. A field that is null and a field that is absent both print as None, so this cannot
    // tell the two apart.
    ProcessOptions options;
    options.stdin_bytes = lines;
    RunResult r = run_program("/usr/bin/python3",
                              {"-c",
                               "import json, sys\n"
                               "objects = [json.loads(line) for line in sys.stdin]\n"
                               "assert all(isinstance(o, dict) for o in objects)\n"
                               "print(len(objects), *(ascii(o.get(sys.argv[1])) for o in objects))\n",
                               field},
                              options);
    EXPECT_EQ(r.exit_code, 0) << lines;
    return r.out;
}

// A base with what a live one may hold: code page 437 letters in the names, control
// bytes and quotes in a text, a deleted record with signed and odd fields, a message
// whose block is missing and a record cut short at the end.
class BaseJsonTest : public BaseCommandsTest {
protected:
    // This replaces the base class's SetUp without calling it, so the directories are made here,
    // and control is assigned rather than appended to.
    void SetUp() override {
        make_dirs(root / "BASE/ZUMSGS");
        // The literal is split before the last letter because a hex escape takes every hex digit
        // that follows: "\xe1e" would be one escape, not a byte and an e.
        std::string first = control_record({1, "SYSOP", "J\x9aRGEN M\x9aLLER", "Gr\x81\xe1" "e", 0, 0, 0, 0});
        std::string second = control_record({2, "JANE DOE", "\x15NALL", "Tab\there", 1, -5, 300, 1});
        // The fields from here on have no member in Message, so they are written straight into the
        // record at their offsets.
        second[114] = 3;                                 // flags
        second[115] = static_cast<char>(0xFF);           // filler, signed
        second[119] = 1;                                 // received
        // Three 16-bit values, low byte first, at offsets 120, 122 and 124. Setting the low byte
        // alone is enough, as control_record left the high bytes zero; they read back as 7, 8 and
        // 9.
        for (int i = 0; i < 3; ++i) second[120 + 2 * i] = static_cast<char>(7 + i);  // replies
        second[126] = 1;                                 // original
        // Message 3 belongs under marker 2 of the same text file, and the texts below stop at
        // marker 1: this is the message without a block.
        std::string third = control_record({3, "SYSOP", "ALL", "No text", 0, 0, 0, 0});
        // Three whole records make 384 bytes and the cut one adds 50, hence the 434 bytes and the
        // offset 384 that the check reports.
        control = first + second + third + third.substr(0, 50);
        // The line end that opens a block belongs to that block, not to the text before it, so the
        // first text is expected back with one line end, not two. The second ends at the end of
        // the file with no line end at all.
        texts = block('0', "Bell\x07 \x1b[2J \"quoted\" \\ \x81" "ber\r\n") + block('1', "b\r\nlast");
        write_all();
    }
    // The separators are doubled as JSON writes them, but base() goes in as it is: this holds as
    // long as the temporary directory's path has no character that JSON escapes.
    std::string file_json() const { return base() + "\\\\ZUMSGS\\\\00001.MES"; }
    // Records count from 1 and are 128 bytes long, so record 3 lies at offset 256. The object is
    // left open: the caller closes it with a brace, as for list, or with one of the text_ parts,
    // which bring their own.
    std::string fields(int record, const std::string& middle) const {
        return "{\"record\":" + std::to_string(record) + ",\"offset\":" + std::to_string((record - 1) * 128) +
               middle;
    }
    // The code page 437 bytes 9A, 81 and E1 are expected as U+00DC, U+00FC and U+00DF, written in
    // UTF-8 and not as JSON escapes.
    std::string record_1() const {
        return fields(1, ",\"number\":1,\"deleted\":0,\"from\":\"SYSOP\",\"to\":\"J\u00dcRGEN M\u00dcLLER\","
                         "\"subject\":\"Gr\u00fc\u00dfe\",\"date\":\" 4-24-94\",\"time\":\"09:05\",\"weekday\":1,"
                         "\"privacy\":0,\"net\":0,\"node\":0,\"flags\":0,\"filler\":0,\"received\":0,"
                         "\"replies\":[0,0,0],\"original\":0");
    }
    // Net and filler are signed: the filler byte FF must come out as -1, not 255. The control byte
    // 15 stays a control character, escaped as JSON requires, and is not turned into the sign that
    // code page 437 can show for it.
    std::string record_2() const {
        return fields(2, ",\"number\":2,\"deleted\":1,\"from\":\"JANE DOE\",\"to\":\"\\u0015NALL\","
                         "\"subject\":\"Tab\\there\",\"date\":\" 4-24-94\",\"time\":\"09:05\",\"weekday\":1,"
                         "\"privacy\":1,\"net\":-5,\"node\":300,\"flags\":3,\"filler\":-1,\"received\":1,"
                         "\"replies\":[7,8,9],\"original\":1");
    }
    std::string record_3() const {
        return fields(3, ",\"number\":3,\"deleted\":0,\"from\":\"SYSOP\",\"to\":\"ALL\",\"subject\":\"No text\","
                         "\"date\":\" 4-24-94\",\"time\":\"09:05\",\"weekday\":1,\"privacy\":0,\"net\":0,"
                         "\"node\":0,\"flags\":0,\"filler\":0,\"received\":0,\"replies\":[0,0,0],\"original\":0");
    }
    std::string text_1() const {
        return ",\"text_file\":\"" + file_json() +
               "\",\"marker\":\"0\",\"text\":\"Bell\\u0007 \\u001b[2J \\\"quoted\\\" \\\\ \u00fcber\\r\\n\"}";
    }
    std::string text_2() const {
        return ",\"text_file\":\"" + file_json() + "\",\"marker\":\"1\",\"text\":\"b\\r\\nlast\"}";
    }
    // A text that cannot be had is null with its reason beside it, which keeps it apart from a
    // text that is empty.
    std::string text_3() const {
        return ",\"text_file\":\"" + file_json() + "\",\"marker\":\"2\",\"text\":null,\"text_problem\":"
               "\"no block under marker 2 in " + file_json() + "\"}";
    }
    std::string partial_note() const {
        return "memotool: " + base() + "\\MESSAGE.CTL ends in a partial record of 50 bytes\n";
    }
};

TEST_F(BaseJsonTest, ExportWritesEveryRecordAndItsTextAsOneObjectALine) {
    RunResult r = run_in_process({"base", "export", base()});
    // Neither the missing block nor the partial record makes an export fail: the first is told
    // inside its object, the second on standard error, so standard output holds nothing but
    // objects.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, record_1() + text_1() + "\n" + record_2() + text_2() + "\n" + record_3() + text_3() + "\n");
    EXPECT_EQ(r.err, partial_note());
    EXPECT_EQ(read_by_python(r.out, "to"), "3 'J\\xdcRGEN M\\xdcLLER' '\\x15NALL' 'ALL'\n");
    EXPECT_EQ(read_by_python(r.out, "text"),
              "3 'Bell\\x07 \\x1b[2J \"quoted\" \\\\ \\xfcber\\r\\n' 'b\\r\\nlast' None\n");

    // --raw gives the stored bytes back as the code points of their values.
    RunResult raw = run_in_process({"base", "export", base(), "--raw"});
    EXPECT_EQ(raw.exit_code, 0);
    // The byte 9A now arrives as U+009A instead of U+00DC, so a reader can get the stored byte
    // back from the code point.
    EXPECT_EQ(read_by_python(raw.out, "to"), "3 'J\\x9aRGEN M\\x9aLLER' '\\x15NALL' 'ALL'\n");
    EXPECT_EQ(read_by_python(raw.out, "subject"), "3 'Gr\\x81\\xe1e' 'Tab\\there' 'No text'\n");
}

TEST_F(BaseJsonTest, ListShowAndCheckGiveTheSameObjects) {
    // The calls in this test put --json before the command as well as after it; both places must
    // work.
    RunResult list = run_in_process({"base", "list", "--json", base()});
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_EQ(list.out, record_1() + "}\n" + record_2() + "}\n" + record_3() + "}\n");
    EXPECT_EQ(list.err, partial_note());

    RunResult show = run_in_process({"--json", "base", "show", base(), "1"});
    EXPECT_EQ(show.exit_code, 0);
    EXPECT_EQ(show.out, record_1() + text_1() + "\n");
    RunResult missing = run_in_process({"--json", "base", "show", base(), "3"});
    // Unlike export, show fails when the one text asked for is missing, yet it still prints the
    // record. The reason on standard error has single backslashes, being plain text and not JSON.
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, record_3() + text_3() + "\n");
    EXPECT_EQ(missing.err, "memotool: no block under marker 2 in " + base() + "\\ZUMSGS\\00001.MES\n");
    RunResult absent = run_in_process({"--json", "base", "show", base(), "4"});
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.out, "");

    RunResult check = run_in_process({"base", "check", base(), "--json"});
    EXPECT_EQ(check.exit_code, 1);
    // Each finding repeats the facts of its sentence as fields of their own. The summary counts
    // whole records, so the cut one is a finding but not a fourth message.
    EXPECT_EQ(check.out,
              "{\"finding\":\"partial record\",\"detail\":\"" + base() + "\\\\MESSAGE.CTL is 434 bytes: its last 50 "
              "bytes at offset 384 are no whole record\",\"file\":\"" + base() + "\\\\MESSAGE.CTL\",\"offset\":384,"
              "\"bytes\":50}\n"
              "{\"finding\":\"missing block\",\"detail\":\"message 3 has no block under marker 2 in " + file_json() +
              "\",\"number\":3,\"file\":\"" + file_json() + "\",\"marker\":\"2\"}\n"
              "{\"sound\":false,\"messages\":3,\"first_number\":1,\"last_number\":3,\"findings\":2}\n");
    // The summary line has no "finding" field, hence the None at the end.
    EXPECT_EQ(read_by_python(check.out, "finding"), "3 'partial record' 'missing block' None\n");
}

TEST_F(BaseJsonTest, CheckOfASoundOrEmptyBaseEndsInItsSummary) {
    control = control_record(messages[0]);
    texts = block('0', "a\r\n") + block('5', "stray\r\n");
    write_all();
    RunResult stray = run_in_process({"--json", "base", "check", base()});
    EXPECT_EQ(stray.exit_code, 1);
    EXPECT_EQ(stray.out,
              "{\"finding\":\"stray block\",\"detail\":\"" + file_json() + " holds a block under marker 5 at offset 14 "
              "that no message owns\",\"file\":\"" + file_json() + "\",\"marker\":\"5\",\"offset\":14}\n"
              "{\"sound\":false,\"messages\":1,\"first_number\":1,\"last_number\":1,\"findings\":1}\n");
    texts = block('0', "a\r\n");
    write_all();
    RunResult sound = run_in_process({"--json", "base", "check", base()});
    EXPECT_EQ(sound.exit_code, 0);
    EXPECT_EQ(sound.out, "{\"sound\":true,\"messages\":1,\"first_number\":1,\"last_number\":1,\"findings\":0}\n");
    // Both files are now present but empty, which is a sound base: there is no first or last
    // number to give, so they are null rather than 0.
    control.clear();
    texts.clear();
    write_all();
    RunResult empty = run_in_process({"--json", "base", "check", base()});
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_EQ(empty.out,
              "{\"sound\":true,\"messages\":0,\"first_number\":null,\"last_number\":null,\"findings\":0}\n");
    EXPECT_EQ(run_in_process({"base", "export", base()}).out, "");
}

// The opens of each text file, counted through the seam.
std::map<std::string, int> text_file_opens;
// The count is taken before the file is opened, so an open that fails counts too; the test below
// relies on this for 00003.MES. The length test keeps the start position of the comparison from
// wrapping below zero for a short path.
int counting_open(const char* path, int flags, mode_t mode) {
    std::string name = path;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".MES") == 0) ++text_file_opens[name];
    return open(path, flags, mode);
}

// Ten consecutive messages share a text file: an export of 25 reads each file once,
// and the messages of a file that is missing each say so.
TEST_F(BaseJsonTest, ExportReadsEachTextFileOnce) {
    control.clear();
    std::string second_file;
    texts.clear();
    // Messages 1 to 10 go to the first file and 11 to 20 to the second. Messages 21 to 25 get a
    // record but no block, and their file 00003.MES is never written.
    for (uint16_t n = 1; n <= 25; ++n) {
        control += control_record({n, "SYSOP", "ALL", "Number " + std::to_string(n), 0, 0, 0, 0});
        std::string& file = n <= 10 ? texts : second_file;
        // The marker is the last digit of the number less one: message 1 gives (1 + 9) % 10 = 0,
        // message 10 gives 9, and message 11 starts again at 0 in the next file.
        if (n <= 20) file += block(static_cast<char>('0' + (n + 9) % 10), "text " + std::to_string(n) + "\r\n");
    }
    write_all();
    write_file(base() + "/ZUMSGS/00002.MES", second_file);
    SeamGuard seams;
    dos_seam.open = counting_open;
    // The map outlives a test, so it is emptied just before the run that is counted.
    text_file_opens.clear();
    RunResult r = run_in_process({"base", "export", base()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(text_file_opens, (std::map<std::string, int>{{base() + "/ZUMSGS/00001.MES", 1},
                                                           {base() + "/ZUMSGS/00002.MES", 1},
                                                           {base() + "/ZUMSGS/00003.MES", 1}}));
    // Looking backwards from position 0 can match nowhere but at the start, so this compares the
    // beginning of the output: the count of objects and the first three texts.
    EXPECT_EQ(read_by_python(r.out, "text").rfind("25 'text 1\\r\\n' 'text 2\\r\\n' 'text 3\\r\\n'", 0), 0u);
    const std::string missing = "\"text\":null,\"text_problem\":\"cannot open " + base() + "\\\\ZUMSGS\\\\00003.MES\"}";
    // Messages 21 to 25 each carry the problem although the file was tried once, so the failed
    // open has to be remembered for the messages that follow.
    EXPECT_EQ(count_of(r.out, missing), 5u);
}

// Names and texts in code page 437 are shown in the terminal's character set when it
// has them, as escapes with --raw or when it has not; control bytes stay escaped, and
// the columns of the listing stay aligned.
TEST_F(BaseJsonTest, ShownTextsGoThroughTheTerminalsCharacterSet) {
    // ANSI_X3.4-1968 is the name the C library gives plain ASCII, which has none of these letters,
    // so its row expects the same escapes as --raw. In ISO-8859-1 each letter is one byte, such as
    // DC where UTF-8 has two.
    const struct {
        const char* charset;
        std::vector<std::string> flags;
        std::string to, subject, text;
    } cases[] = {
        {"UTF-8", {}, "J\u00dcRGEN M\u00dcLLER", "Gr\u00fc\u00dfe", "Bell\\x07 \\x1b[2J \"quoted\" \\\\ \u00fcber"},
        {"UTF-8", {"--raw"}, "J\\x9aRGEN M\\x9aLLER", "Gr\\x81\\xe1e", "Bell\\x07 \\x1b[2J \"quoted\" \\\\ \\x81ber"},
        {"ISO-8859-1", {}, "J\xdcRGEN M\xdcLLER", "Gr\xfc\xdf" "e", "Bell\\x07 \\x1b[2J \"quoted\" \\\\ \xfc" "ber"},
        {"ANSI_X3.4-1968", {}, "J\\x9aRGEN M\\x9aLLER", "Gr\\x81\\xe1e", "Bell\\x07 \\x1b[2J \"quoted\" \\\\ \\x81ber"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> show = {"base", "show", base(), "1"};
        show.insert(show.end(), c.flags.begin(), c.flags.end());
        RunResult shown = run_in_process(show, c.charset);
        EXPECT_EQ(shown.exit_code, 0) << c.charset;
        EXPECT_NE(shown.out.find("to:        " + c.to + "\n"), std::string::npos) << c.charset << shown.out;
        EXPECT_NE(shown.out.find("subject:   " + c.subject + "\n"), std::string::npos) << c.charset;
        // The text's own closing line end is not shown as an escape or an extra line; it ends the
        // indented line.
        EXPECT_NE(shown.out.find("text:\n    " + c.text + "\n"), std::string::npos) << c.charset << shown.out;
    }
    // Each column as wide as its longest value in characters, not in bytes.
    RunResult list = run_in_process({"base", "list", base()});
    // The longest addressee has 13 characters but 15 bytes in UTF-8; with two spaces between
    // columns SUBJECT starts 15 characters after TO. An escape counts as the characters it prints,
    // so \x15NALL takes 8. Without --json the note on the partial record is expected on standard
    // output, after the rows.
    EXPECT_EQ(list.out,
              "NUMBER D DATE     TIME  PRIV FROM      TO             SUBJECT    NET/NODE\n"
              "     1 -  4-24-94 09:05 PUB  SYSOP     J\u00dcRGEN M\u00dcLLER  Gr\u00fc\u00dfe      0/0\n"
              "     2 D  4-24-94 09:05 PRI  JANE DOE  \\x15NALL       Tab\\there  -5/300\n"
              "     3 -  4-24-94 09:05 PUB  SYSOP     ALL            No text    0/0\n" +
                  partial_note());
}

}  // namespace
