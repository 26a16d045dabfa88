// memotool options check|preview beside memocast itself: on a table of option files
// the check's verdict and refusal line are what memocast then does on the same tree,
// the preview's record fields and text are what memocast then writes, and neither
// command writes a byte or leaves a lock held.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "host/message_record.h"
#include "host/text_blocks.h"
#include "common/fake_clock.h"
#include "common/seam_guard.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"
#include "memotool/shown_text.h"
#include "posting/host_fixture.h"

namespace {

// The memocast options that a case's memotool flags stand for.
struct Flags {
    std::vector<std::string> memotool;
    std::vector<std::string> memocast;
};

struct OptionsCase {
    const char* name;
    std::vector<Group> groups;
    Flags flags;
    std::string caller = "F SAM SAMPLE F 28800 ANSI";
    std::string raw = "";  // an option file written as it is, instead of the groups
    std::string general_ctl = "";  // GENERAL's control file
    void (*change_tree)(HostTree&) = nullptr;  // what else differs from the fixture's tree
};

// A control file that posting refuses once it reads it under its lock: a piece that
// is no record a poster cut off.
const std::string damaged_ctl(100, '\xFF');

Group with(void (*change)(Group&)) {
    Group g;
    change(g);
    return g;
}

const Flags plain = {{}, {"/I"}};

const OptionsCase cases[] = {
    {"two groups into one base and one into another", {Group{}, Group{}, with([](Group& g) { g.base = base_public; })}, plain},
    {"one addressee, another, then the first again, each with their totals",
     {with([](Group& g) { g.text_file = "C:\\TEXTS\\TOTALS.TXT"; }),
      with([](Group& g) { g.text_file = "C:\\TEXTS\\TOTALS.TXT"; g.to = "JANE DOE"; }),
      with([](Group& g) { g.text_file = "C:\\TEXTS\\TOTALS.TXT"; })},
     plain},
    {"an addressee the user file lacks", {with([](Group& g) { g.to = "NOBODY HERE"; })}, plain},
    {"a read-only base", {with([](Group& g) { g.base = base_readonly; })}, plain},
    {"a public message into a private-only base", {with([](Group& g) { g.base = base_private; })}, plain},
    {"a private message into a public-only base",
     {with([](Group& g) {
         g.base = base_public;
         g.sec = "PRI";
     })},
     plain},
    {"a Net/Node id that is not 7 characters",
     {with([](Group& g) {
         g.base = base_network;
         g.net = "12/34";
     })},
     plain},
    {"a network message", {with([](Group& g) { g.base = base_network; g.net = "123/456"; })}, plain},
    {"a text file that is not there", {with([](Group& g) { g.text_file = "C:\\TEXTS\\GONE.TXT"; })}, plain},
    {"a base without a control file", {with([](Group& g) { g.base = "C:\\MSGS\\NOWHERE"; })}, plain},
    {"an eighth line without the end mark", {with([](Group& g) { g.end = "X"; })}, plain},
    {"a sender's name longer than its field", {with([](Group& g) { g.from = std::string(31, 'S'); })}, plain},
    {"a good group, then a refused one", {Group{}, with([](Group& g) { g.base = base_readonly; })}, plain},
    {"--swap as /R", {Group{}}, {{"--swap"}, {"/I", "/R"}}},
    {"--keep-placeholders as /F", {with([](Group& g) { g.text_file = "C:\\TEXTS\\TOTALS.TXT"; })},
     {{"--keep-placeholders"}, {"/I", "/F"}}},
    {"--no-lookup as /N", {with([](Group& g) { g.to = "NOBODY HERE"; })}, {{"--no-lookup"}, {"/I", "/N"}}},
    {"--caller as /U, any level", {with([](Group& g) { g.text_file = "C:\\TEXTS\\TOTALS.TXT"; })},
     {{"--caller", "--access", "*"}, {"/I", "/U", "/a*"}}},
    {"--caller as /U, the wrong level", {Group{}}, {{"--caller", "--access", "X"}, {"/I", "/U", "/aX"}}},
    {"--caller as /U, a caller the user file lacks", {Group{}}, {{"--caller", "--access", "*"}, {"/I", "/U", "/a*"}},
     "F NOBODY HERE F 28800 ANSI"},
    {"a line without a bar", {}, plain, "F SAM SAMPLE F 28800 ANSI",
     option_text({Group{}}) + "C:\\TEXTS\\HELLO.TXT\r\nC:\\MSGS\\GENERAL|\r\n"},
    {"an option file in neither place", {}, {{"OTHER.OPT"}, {"/IOTHER.OPT"}}},
    {"a damaged control file after a good group", {with([](Group& g) { g.base = base_public; }), Group{}}, plain,
     "F SAM SAMPLE F 28800 ANSI", "", damaged_ctl},
    {"a base whose last message is number 65535", {Group{}}, plain, "F SAM SAMPLE F 28800 ANSI", "",
     ctl_record(65535)},
    {"two groups into a base whose last message is 65534", {with([](Group& g) { g.base = base_public; }), Group{}, Group{}},
     plain, "F SAM SAMPLE F 28800 ANSI", "", ctl_record(65534)},
    {"a last record whose number is not above the one before", {with([](Group& g) { g.base = base_public; }), Group{}},
     plain, "F SAM SAMPLE F 28800 ANSI", "", ctl_record(9) + ctl_record(8)},
    {"a piece of a record after the last one that is none of its", {Group{}}, plain, "F SAM SAMPLE F 28800 ANSI", "",
     ctl_record(1) + "\a"},
    {"a torn last record, which posting cuts off", {Group{}}, plain, "F SAM SAMPLE F 28800 ANSI", "",
     ctl_record(1) + ctl_record(2).substr(0, 2)},
    {"the log's directory gone", {Group{}, Group{}}, plain, "F SAM SAMPLE F 28800 ANSI", "", "",
     [](HostTree& t) { std::filesystem::remove_all(t.root / "ZU/LOGS"); }},
    {"a base without its text files' directory, after a good group",
     {with([](Group& g) { g.base = base_public; }), Group{}}, plain, "F SAM SAMPLE F 28800 ANSI", "", "",
     [](HostTree& t) { std::filesystem::remove_all(t.root / "MSGS/GENERAL/ZUMSGS"); }},
    {"one base spelled two ways, the second unlisted for its trailing backslash",
     {Group{}, with([](Group& g) {
         g.base = "C:\\MSGS\\GENERAL\\";
         g.about = "The second";
     })}, plain, "F SAM SAMPLE F 28800 ANSI", "",
     ctl_record(1) + ctl_record(2) + ctl_record(3)},
    {"two spellings of a base whose last message is 65534, which takes one more",
     {Group{}, with([](Group& g) { g.base = "C:\\MSGS\\GENERAL\\"; })}, plain, "F SAM SAMPLE F 28800 ANSI", "",
     ctl_record(65534)},
    {"a text file in a base that cannot be opened", {Group{}}, plain, "F SAM SAMPLE F 28800 ANSI", "", "",
     [](HostTree& t) { std::filesystem::create_directories(t.root / "MSGS/GENERAL/ZUMSGS/00001.MES"); }},
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// A host tree for a case: HostTree's, with a text of every placeholder and a line
// that posting leaves out.
void prepare(HostTree& tree, const OptionsCase& c) {
    write_file(tree.root / "TEXTS/TOTALS.TXT",
               "Dear %F\r\nIn a message to you\r\nfiles up %RF\r\nk up %R\r\nfiles down %XF\r\nk down %X\r\nbye\r\n");
    tree.add_users({{.name = "JANE DOE", .level = 'T', .upload_k = 9, .upload_files = 8, .download_k = 7, .download_files = 6}});
    tree.set_caller(c.caller);
    if (!c.general_ctl.empty()) write_file(tree.root / "MSGS/GENERAL/MESSAGE.CTL", c.general_ctl);
    if (c.raw.empty()) tree.set_options(c.groups);
    else write_file(tree.root / "ZU/MEMOCAST.OPT", c.raw);
    if (c.change_tree) c.change_tree(tree);
}


// The lines that tell a verdict: a group's, or the one before the groups.
std::vector<std::string> verdict_lines(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(out))
        if (line.starts_with("line ") || line.starts_with("before the groups: ")) found.push_back(line);
    return found;
}

// A path or memocast's line as memotool shows them, run without a locale.
std::string shown_as_path(const std::string& text) {
    static const ToolRun ascii("ANSI_X3.4-1968");
    return shown_path(ascii, text);
}

// What memocast printed after its banner, shown as memotool shows it.
std::string memocast_line(const RunResult& r) {
    std::string printed = after_banner(r.out);
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return shown_as_path(printed);
}

// Every file of the tree with its modification time.
std::map<std::string, std::filesystem::file_time_type> mtimes(const HostTree& tree) {
    std::map<std::string, std::filesystem::file_time_type> times;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root.path()))
        times[entry.path().string()] = entry.last_write_time();
    return times;
}

// memotool options COMMAND with the case's flags, which must leave every file of the
// tree as it was, its bytes and its modification time.
RunResult run_memotool(const HostTree& tree, const std::string& command, const Flags& flags) {
    std::vector<std::string> args = {"options", command};
    args.insert(args.end(), flags.memotool.begin(), flags.memotool.end());
    const auto bytes = tree.snapshot();
    const auto times = mtimes(tree);
    RunResult r = run_program(MEMOTOOL_BIN, args, tree.options());
    EXPECT_EQ(tree.snapshot(), bytes);
    EXPECT_EQ(mtimes(tree), times);
    return r;
}

class OptionsAgainstMemocast : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsAgainstMemocast, TheCheckSaysWhatMemocastThenDoes) {
    const OptionsCase& c = GetParam();
    SCOPED_TRACE(c.name);
    HostTree tree;
    prepare(tree, c);
    RunResult check = run_memotool(tree, "check", c.flags);

    const auto before = tree.snapshot();
    RunResult posted = tree.run(c.flags.memocast);
    ASSERT_EQ(check.exit_code, posted.exit_code == 0 ? 0 : 1) << check.out << check.err << posted.out;
    // A refused run writes nothing, whichever group it refuses.
    if (posted.exit_code != 0) {
        EXPECT_EQ(tree.snapshot(), before) << posted.out;
    }
    std::vector<std::string> verdicts = verdict_lines(check.out);
    if (posted.exit_code == 0) {
        ASSERT_EQ(verdicts.size(), c.groups.size()) << check.out;
        for (const std::string& line : verdicts) EXPECT_TRUE(line.ends_with(": OK")) << line;
        return;
    }
    // The refusal memocast prints is the check's for the first group it refuses, or
    // its line before the groups.
    const std::string refusal = memocast_line(posted);
    ASSERT_FALSE(verdicts.empty()) << check.out;
    bool told = false;
    for (const std::string& line : verdicts) {
        if (line.ends_with(": OK")) continue;
        EXPECT_TRUE(line.ends_with(": " + refusal)) << line << "\nmemocast: " << refusal;
        told = true;
        break;
    }
    EXPECT_TRUE(told) << check.out;
}

// The preview's fields of each group: "label: value" pairs and the text's lines.
struct PreviewedGroup {
    std::map<std::string, std::string> fields;
    std::vector<std::string> text;
};

std::vector<PreviewedGroup> previewed(const std::string& out) {
    std::vector<PreviewedGroup> groups;
    for (const std::string& line : lines_of(out)) {
        if (line.starts_with("line ")) groups.emplace_back();
        if (groups.empty()) continue;
        if (line.starts_with("        ")) {
            groups.back().text.push_back(line.substr(8));
        } else if (line.starts_with("    ") && line.find(':') != std::string::npos) {
            size_t colon = line.find(':');
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
            groups.back().fields[line.substr(4, colon - 4)] = value;
        }
    }
    return groups;
}

// What memocast wrote for the message numbered NUMBER in BASE (a DOS path under C:):
// the preview's fields and the text's lines, as memotool shows them.
PreviewedGroup stored(const HostTree& tree, const std::string& base, uint16_t number) {
    std::string dir = base.substr(3);
    std::replace(dir.begin(), dir.end(), '\\', '/');
    PreviewedGroup found;
    for (const std::string& rec : records_of(tree.file(dir + "/MESSAGE.CTL"))) {
        if (number_of(rec) != number) continue;
        const uint8_t* r = reinterpret_cast<const uint8_t*>(rec.data());
        found.fields["number"] = std::to_string(number);
        found.fields["from"] = shown_text(field_text(rec, 3, 31));
        found.fields["to"] = shown_text(field_text(rec, 34, 31));
        found.fields["subject"] = shown_text(field_text(rec, 65, 31));
        found.fields["privacy"] = std::to_string(r[118]);
        found.fields["net/node"] = std::to_string(static_cast<int16_t>(get_u16(r + 105))) + "/" +
                                   std::to_string(static_cast<int16_t>(get_u16(r + 116)));
    }
    const MessageTextPlace place = text_place_of(number);
    const std::string file = message_text_file_name(base, place.file_number);
    found.fields["text file"] = shown_as_path(file);
    found.fields["marker"] = std::string(1, place.marker_digit);
    for (const TextBlock& block : text_blocks_of(tree.file(dir + "/ZUMSGS/" + file.substr(file.rfind('\\') + 1)))) {
        if (block.marker != found.fields["marker"][0]) continue;
        for (const std::string& line : lines_of(block.text)) {
            std::string text = line.ends_with("\r") ? line.substr(0, line.size() - 1) : line;
            found.text.push_back(shown_text(text));
        }
    }
    return found;
}

TEST_P(OptionsAgainstMemocast, ThePreviewShowsWhatMemocastThenWrites) {
    const OptionsCase& c = GetParam();
    SCOPED_TRACE(c.name);
    HostTree tree;
    prepare(tree, c);
    // A base that holds messages already, and the start of a record that a killed
    // poster left after them, which posting cuts off: the preview numbers after the
    // whole records and leaves the piece where it is.
    tree.add_base("MSGS/GENERAL", ctl_record(1) + ctl_record(2) + ctl_record(3).substr(0, 40));
    RunResult preview = run_memotool(tree, "preview", c.flags);

    RunResult posted = tree.run(c.flags.memocast);
    ASSERT_EQ(preview.exit_code, posted.exit_code == 0 ? 0 : 1) << preview.out << posted.out;
    if (posted.exit_code != 0) return;
    std::vector<PreviewedGroup> groups = previewed(preview.out);
    ASSERT_EQ(groups.size(), c.groups.size()) << preview.out;
    for (PreviewedGroup& group : groups) {
        const std::string base = c.groups[&group - groups.data()].base;
        EXPECT_EQ(group.fields["base"], shown_as_path(base));
        PreviewedGroup written = stored(tree, base, static_cast<uint16_t>(std::stoi(group.fields["number"])));
        for (const auto& [label, value] : written.fields) {
            std::string shown = group.fields[label];
            if (label == "privacy") shown = shown.substr(0, shown.find(' '));
            EXPECT_EQ(shown, value) << label << "\n" << preview.out;
        }
        EXPECT_EQ(group.text, written.text) << preview.out;
    }
}

// The check goes on past a refused group, warns of a base that ZUMDIR.BBS does not
// list, and tells and counts a group that the file's end cuts short, which memocast
// leaves out; an option file may be named by its own path.
TEST(OptionsCheck, EveryGroupGetsItsLine) {
    HostTree tree;
    std::string cut_short = option_text({Group{}}).substr(0, 30);
    write_file(tree.root / "ZU/DRAFT.OPT",
               option_text({with([](Group& g) { g.base = base_readonly; }), Group{},
                            with([](Group& g) { g.to = "NOBODY HERE"; })}) +
                   cut_short.substr(0, cut_short.find('\n') + 1));
    RunResult r = run_program(MEMOTOOL_BIN, {"options", "check", "C:\\ZU\\DRAFT.OPT"}, tree.options());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out,
              "line 1, C:\\MSGS\\READONLY, to SAM SAMPLE: MEMOCAST: The supplied message base is READ Only => "
              "C:\\MSGS\\READONLY \\x07\n"
              "line 9, C:\\MSGS\\GENERAL, to SAM SAMPLE: OK\n"
              "warning: ZUMDIR.BBS does not list C:\\MSGS\\GENERAL: memocast takes it as a network area\n"
              "line 17, C:\\MSGS\\GENERAL, to NOBODY HERE: MEMOCAST: _USER.CTL does not contain => NOBODY HERE "
              "\\x07\n"
              "line 25, , to : left out: the file ends after 1 of its 8 lines\n"
              "4 groups, 2 refused, 1 left out: memocast would post none of them\n");
    EXPECT_EQ(r.err, "");
    // --json: an object a group, with memocast's line as it printed it, then the counts.
    RunResult json = run_program(MEMOTOOL_BIN, {"options", "check", "C:\\ZU\\DRAFT.OPT", "--json"}, tree.options());
    EXPECT_EQ(json.exit_code, 1) << json.err;
    EXPECT_EQ(json.out,
              "{\"line\":1,\"base\":\"C:\\\\MSGS\\\\READONLY\",\"to\":\"SAM SAMPLE\",\"code\":99,\"lines\":8,"
              "\"refusal\":\"MEMOCAST: The supplied message base is READ Only => C:\\\\MSGS\\\\READONLY \\u0007\",\"warnings\":[]}\n"
              "{\"line\":9,\"base\":\"C:\\\\MSGS\\\\GENERAL\",\"to\":\"SAM SAMPLE\",\"code\":0,\"lines\":8,"
              "\"refusal\":null,\"warnings\":[\"ZUMDIR.BBS does not list C:\\\\MSGS\\\\GENERAL: memocast takes it as a network area\"]}\n"
              "{\"line\":17,\"base\":\"C:\\\\MSGS\\\\GENERAL\",\"to\":\"NOBODY HERE\",\"code\":99,\"lines\":8,"
              "\"refusal\":\"MEMOCAST: _USER.CTL does not contain => NOBODY HERE \\u0007\",\"warnings\":[]}\n"
              "{\"line\":25,\"base\":\"\",\"to\":\"\",\"code\":0,\"lines\":1,\"refusal\":null,\"warnings\":[]}\n"
              "{\"groups\":4,\"refused\":2,\"refusal\":null,\"summary\":\"4 groups, 2 refused, 1 left out: memocast would post "
              "none of them\"}\n");
}

// A name with a slash or beginning with '.' is a path of the current directory; any
// other is a name as /I takes it. Only a group left out besides the others counts.
TEST(OptionsCheck, AnOptionFileNamedAsAPathIsReadWhereItIs) {
    HostTree tree;
    const std::string group = option_text({with([](Group& g) { g.base = base_public; })});
    write_file(tree.root / "RUN/DRAFT.OPT", group);
    make_dirs(tree.root / "RUN/sub");
    write_file(tree.root / "RUN/sub/DRAFT.OPT", group + group.substr(0, group.find('\n') + 1));
    const std::string posted = "line 1, C:\\MSGS\\PUBLIC, to SAM SAMPLE: OK\n";
    const struct {
        const char* name;
        int status;
        std::string out;
    } cases[] = {
        {"./DRAFT.OPT", 0, posted + "1 group: memocast would post every one\n"},
        {"sub/DRAFT.OPT", 0,
         posted + "line 9, , to : left out: the file ends after 1 of its 8 lines\n"
                  "2 groups, 1 left out: memocast would post the others\n"},
        {"DRAFT.OPT", 1, "before the groups: MEMOCAST: Can not find => C:\\ZU\\LAN\\DRAFT.OPT \\x07\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program(MEMOTOOL_BIN, {"options", "check", c.name}, tree.options());
        EXPECT_EQ(r.exit_code, c.status) << c.name << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// Without MEMOCAST_TEXT_CHARSET=UTF-8 a field or a text file in UTF-8 is warned of and
// previewed as the board will show its bytes; with it, shown as converted.
TEST(OptionsPreview, UTF8TextsAreWarnedOfWithoutTheSetting) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "Gr\xC3\xBC\xC3\x9F" "e\r\n");
    tree.set_options({with([](Group& g) { g.from = "J\xC3\xBCrgen"; })});
    tree.settings["LANG"] = "C.UTF-8";  // the terminal's character set
    const std::string setting = "(set MEMOCAST_TEXT_CHARSET=UTF-8 to convert it to code page 437)\n";
    RunResult r = run_program(MEMOTOOL_BIN, {"options", "preview"}, tree.options());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("warning: line 3 is UTF-8: memocast stores its bytes as they are " + setting), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("warning: C:\\TEXTS\\HELLO.TXT is UTF-8: memocast posts its bytes as they are " + setting),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    from:      J\xE2\x94\x9C\xE2\x95\x9Drgen\n"), std::string::npos) << r.out;

    tree.settings["MEMOCAST_TEXT_CHARSET"] = "UTF-8";
    r = run_program(MEMOTOOL_BIN, {"options", "preview"}, tree.options());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("warning: line"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    from:      J\xC3\xBCrgen\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("        Gr\xC3\xBC\xC3\x9F" "e\n"), std::string::npos) << r.out;
}

// Each group gets the warnings of its own base and text file, though each is looked
// at once a run.
TEST(OptionsCheck, EachGroupIsWarnedOfItsOwnBaseAndTextFile) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "Gr\xC3\xBC\xC3\x9F" "e\r\n");
    write_file(tree.root / "TEXTS/PLAIN.TXT", "Hello\r\n");
    tree.set_options({Group{}, with([](Group& g) { g.base = base_public; g.text_file = "C:\\TEXTS\\PLAIN.TXT"; }),
                      with([](Group& g) { g.base = base_public; }), with([](Group& g) { g.text_file = "C:\\TEXTS\\PLAIN.TXT"; })});
    RunResult r = run_program(MEMOTOOL_BIN, {"options", "check"}, tree.options());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string unlisted = "warning: ZUMDIR.BBS does not list C:\\MSGS\\GENERAL: memocast takes it as a network area\n";
    const std::string utf8 = "warning: C:\\TEXTS\\HELLO.TXT is UTF-8: memocast posts its bytes as they are "
                             "(set MEMOCAST_TEXT_CHARSET=UTF-8 to convert it to code page 437)\n";
    EXPECT_EQ(r.out, "line 1, C:\\MSGS\\GENERAL, to SAM SAMPLE: OK\n" + unlisted + utf8 +
                         "line 9, C:\\MSGS\\PUBLIC, to SAM SAMPLE: OK\n"
                         "line 17, C:\\MSGS\\PUBLIC, to SAM SAMPLE: OK\n" + utf8 +
                         "line 25, C:\\MSGS\\GENERAL, to SAM SAMPLE: OK\n" + unlisted +
                         "4 groups: memocast would post every one\n");
}

// A base that posting refuses only when it reads it (here a damaged control file)
// refuses the whole run: memocast posts none of the groups before it either.
TEST(OptionsCheck, ABaseRefusedWhenPostingReadsItRefusesTheRun) {
    HostTree tree;
    tree.set_options({with([](Group& g) { g.base = base_public; }), Group{}});
    write_file(tree.root / "MSGS/GENERAL/MESSAGE.CTL", damaged_ctl);
    RunResult r = run_program(MEMOTOOL_BIN, {"options", "check"}, tree.options());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind("2 groups")), "2 groups, 1 refused: memocast would post none of them\n");
    EXPECT_EQ(tree.run({"/I"}).exit_code, 99);
    EXPECT_EQ(read_file(tree.root / "MSGS/PUBLIC/MESSAGE.CTL").size(), 0u);
}

TEST(OptionsCheck, BadArgumentsAreRefusedWithOneLine) {
    HostTree tree;
    tree.set_options({Group{}});
    const std::vector<std::vector<std::string>> cases = {
        {"options"},
        {"options", "post"},
        {"options", "check", "--louder"},
        {"options", "check", "A.OPT", "B.OPT"},
        {"options", "check", "--caller", "--access"},
        {"options", "check", "--caller", "--access", "FT"},
        {"options", "preview", "--no-lookup", "--caller"},
        {"options", "preview", "--no-lookup", "--access", "*"},
        {"options", "check", std::string(80, 'A')},
    };
    for (const auto& args : cases) {
        RunResult r = run_program(MEMOTOOL_BIN, args, tree.options());
        EXPECT_EQ(r.exit_code, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_EQ(lines_of(r.err).size(), 2u) << r.err;
    }
}

TEST(OptionsPreview, StoredTextsAreShownInTheTerminalsCharacterSetOrRaw) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "Gr\x81\xe1" "e, %F\r\n");  // "Grüße" in code page 437
    tree.set_options({with([](Group& g) { g.about = "Gr\x81\xe1" "e"; })});
    ProcessOptions utf8 = tree.options();
    utf8.env["LC_ALL"] = "C.UTF-8";
    RunResult shown = run_program(MEMOTOOL_BIN, {"options", "preview"}, utf8);
    EXPECT_NE(shown.out.find("    subject:   Grüße\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("        Grüße, SAM\n"), std::string::npos) << shown.out;
    RunResult raw = run_program(MEMOTOOL_BIN, {"options", "preview", "--raw"}, utf8);
    EXPECT_NE(raw.out.find("    subject:   Gr\\x81\\xe1e\n"), std::string::npos) << raw.out;
    // JSON is UTF-8 whatever the terminal's set.
    RunResult json = run_program(MEMOTOOL_BIN, {"options", "preview", "--json"}, tree.options());
    EXPECT_NE(json.out.find(",\"subject\":\"Grüße\",\"privacy\":\"PUB\",\"net_node\":\"0/0\","), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(",\"marker\":\"0\",\"text\":\"Grüße, SAM\\r\\n\"}}\n"), std::string::npos) << json.out;
}

TEST(OptionsCheck, NoHandleAndNoLockOutlivesTheCommands) {
    HostTree tree;
    tree.set_caller("F SAM SAMPLE F 28800 ANSI");
    tree.set_options({Group{}, with([](Group& g) { g.base = base_network; g.net = "1/2"; })});
    TreeEnvironment here(tree);
    const std::vector<std::string> files = {tree.root / "MSGS/GENERAL/MESSAGE.CTL", tree.root / "MSGS/NETWORK/MESSAGE.CTL",
                                            tree.root / "ZU/LAN/_USER.CTL", tree.root / "ZU/LAN/_USER.IDX"};
    for (const GivesBackCase& c : std::vector<GivesBackCase>{{{"options", "check"}, 1},
                                                                 {{"options", "preview"}, 1},
                                                                 {{"options", "preview", "--caller", "--access", "F"}, 1},
                                                                 {{"options", "preview", "--caller", "--access", "X"}, 1}})
        expect_gives_back(c, files);
    tree.set_options({Group{}});
    expect_gives_back({{"options", "preview"}, 0}, files);
}

// A base that another program holds: the check waits for it as posting would and
// says so once after about a second, on standard error.
TEST(OptionsCheck, ALongWaitForABaseIsTold) {
    HostTree tree;
    tree.set_options({Group{}});
    TreeEnvironment here(tree);
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    Holder poster(tree.root / "MSGS/GENERAL/MESSAGE.CTL", 0, whole_length);
    clock.on_pause([&](std::size_t) {
        if (clock.waited_ms() >= 1500) poster.let_go();
    });
    RunResult r = run_in_process({"options", "check"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.err, "memotool: waiting for the lock on C:\\MSGS\\GENERAL\\MESSAGE.CTL, held by another program...\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionsAgainstMemocast, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<OptionsCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
