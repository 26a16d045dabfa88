// memotool post beside memocast itself: on a table of messages, memotool post writes
// every byte that memocast writes for the same option-file group on a copy of the
// same tree (the record, the block, the log line), or refuses with memocast's line and
// writes nothing; and its own refusals of what it cannot take write nothing either.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>

#include "common/fake_clock.h"
#include "common/seam_guard.h"
#include "host/message_record.h"
#include "host/text_limits.h"
#include "memotool/in_process.h"
#include "memotool/shown_text.h"
#include "posting/host_fixture.h"

namespace {

// Standard input read from BYTES for the life of the object.
class StdinFrom {
public:
    // The bytes go through a regular file and not a pipe, so descriptor 0 is seekable and a test
    // can tell from its offset how much a command took. Descriptor 0 itself is replaced, which
    // reaches code that runs in this process.
    explicit StdinFrom(const std::string& bytes) {
        write_file(dir_ / "stdin", bytes);
        // The duplicate is taken before dup2, which closes the old descriptor 0; without it the
        // destructor would have nothing to put back.
        saved_ = dup(0);
        int file = open((dir_ / "stdin").c_str(), O_RDONLY);
        dup2(file, 0);
        close(file);
    }
    // Objects of this class must end in the reverse order of their making, as locals do, because
    // each puts back the descriptor 0 it found. dir_ is destroyed after this body, when descriptor
    // 0 has already left the file.
    ~StdinFrom() {
        dup2(saved_, 0);
        close(saved_);
    }

private:
    TempDir dir_;
    int saved_ = -1;
};

// How the text reaches memotool post.
enum class Source { file, standard_input };

const char post_text[] = "C:\\TEXTS\\POST.TXT";
const char post_text_file[] = "TEXTS/POST.TXT";
// What memocast's group names a text from standard input: a file of that name in the
// directory the runs are made in, so that the log lines match too.
const char stdin_text_file[] = "RUN/(standard input)";

// A row gives the same message twice, once as memotool's arguments and text and once as memocast's
// group and text file, and the two must agree. Rows are filled by position, so one that changes
// base or setting must also spell out the members before it.
struct PostCase {
    const char* name;
    std::vector<std::string> args;  // after "post BASE [FILE]"
    Source source;
    std::string text;       // memotool's text, in the terminal's character set
    Group group;            // memocast's group, in code page 437
    std::string cp437_text; // memocast's text file
    std::vector<std::string> memocast = {"/I"};
    std::string base = "C:\\MSGS\\GENERAL";
    std::string setting = "";  // MEMOCAST_TEXT_CHARSET of both trees
};

// Starts from a default Group, so that a row names just the fields it changes. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture.
Group with(void (*change)(Group&)) {
    Group g;
    change(g);
    return g;
}

// Stands above the table because strings at namespace scope in one source file are initialised in
// order of definition, and the rows copy it.
const std::string hello = "Hello %F\r\nSee you.\r\n";

// Literals such as "\x9F" "e" are split because a hex escape takes in the hex digits that follow
// it, and e is one. The word "refused" in a name is for the reader: the test takes the expected
// outcome from memocast's exit code.
const PostCase against_memocast[] = {
    {"an ASCII text from a file", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"}, Source::file, hello, {},
     hello},
    {"the same text from standard input", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"},
     Source::standard_input, hello, {}, hello},
    {"UTF-8 fields and text from standard input",
     {"--to", "SAM SAMPLE", "--from", "J\xC3\xBCrgen", "--subject", "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e"},
     Source::standard_input, "Gr\xC3\xBC\xC3\x9F" "e %F\n\xE2\x94\x80\xE2\x94\x80\n",
     with([](Group& g) {
         g.from = "J\x81rgen";
         g.about = "Sch\x94ne Gr\x81\xE1" "e";
     }),
     "Gr\x81\xE1" "e %F\n\xC4\xC4\n"},
    {"a UTF-8 text from a file", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"}, Source::file,
     "\xC3\x84rger\r\n", {}, "\x8Erger\r\n"},
    {"UTF-8 as memocast converts it with MEMOCAST_TEXT_CHARSET=UTF-8",
     {"--to", "SAM SAMPLE", "--from", "J\xC3\xBCrgen", "--subject", "Welcome aboard"}, Source::file,
     "Gr\xC3\xBC\xC3\x9F" "e %F\r\n", with([](Group& g) { g.from = "J\xC3\xBCrgen"; }),
     "Gr\xC3\xBC\xC3\x9F" "e %F\r\n", {"/I"}, "C:\\MSGS\\GENERAL", "UTF-8"},
    {"a code page 437 text taken as it is", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"}, Source::file,
     "Gr\x81\xE1" "e\r\n", {}, "Gr\x81\xE1" "e\r\n"},
    {"--raw stores UTF-8 as its bytes", {"--raw", "--to", "SAM SAMPLE", "--subject", "Welcome aboard"},
     Source::standard_input, "Gr\xC3\xBC\xC3\x9F" "e\n", {}, "Gr\xC3\xBC\xC3\x9F" "e\n"},
    {"reply marks and a long subject", {"--to", "SAM SAMPLE", "--subject", "Re: Re: a subject longer than thirty characters"},
     Source::file, hello, with([](Group& g) { g.about = "Re: Re: a subject longer than thirty characters"; }), hello},
    {"--swap, --keep-placeholders and --no-lookup as /R, /F and /N",
     {"--to", "NOBODY HERE", "--subject", "Welcome aboard", "--swap", "--keep-placeholders", "--no-lookup"},
     Source::file, hello, with([](Group& g) { g.to = "NOBODY HERE"; }), hello, {"/I", "/R", "/F", "/N"}},
    {"a private message, from another sender",
     {"--to", "SAM SAMPLE", "--from", "THE BOARD", "--subject", "Welcome aboard", "--privacy", "pri"}, Source::file,
     hello,
     with([](Group& g) {
         g.from = "THE BOARD";
         g.sec = "PRI";
     }),
     hello},
    {"a network message", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard", "--net", "123/456"}, Source::file,
     hello,
     with([](Group& g) {
         // The network base stands here and again as the row's last member, once for each program.
         // The id 123/456 has the 7 characters needed; the refused 12/34 has 5.
         g.base = base_network;
         g.net = "123/456";
     }),
     hello, {"/I"}, base_network},
    {"a base spelled in lower case", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"}, Source::file, hello,
     with([](Group& g) { g.base = "c:\\msgs\\general"; }), hello, {"/I"}, "c:\\msgs\\general"},
    {"refused: an addressee the user file lacks", {"--to", "NOBODY HERE", "--subject", "Welcome aboard"},
     Source::standard_input, hello, with([](Group& g) { g.to = "NOBODY HERE"; }), hello},
    {"refused: a read-only base", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"}, Source::file, hello,
     with([](Group& g) { g.base = base_readonly; }), hello, {"/I"}, base_readonly},
    {"refused: a private message into a public-only base",
     {"--to", "SAM SAMPLE", "--subject", "Welcome aboard", "--privacy", "PRI"}, Source::file, hello,
     with([](Group& g) {
         g.base = base_public;
         g.sec = "PRI";
     }),
     hello, {"/I"}, base_public},
    {"refused: a Net/Node id that is not 7 characters",
     {"--to", "SAM SAMPLE", "--subject", "Welcome aboard", "--net", "12/34"}, Source::file, hello,
     with([](Group& g) {
         g.base = base_network;
         g.net = "12/34";
     }),
     hello, {"/I"}, base_network},
    {"refused: a base without a control file", {"--to", "SAM SAMPLE", "--subject", "Welcome aboard"}, Source::file,
     hello, with([](Group& g) { g.base = "C:\\MSGS\\NOWHERE"; }), hello, {"/I"}, "C:\\MSGS\\NOWHERE"},
};

// googletest finds this through the parameter's type and prints the row's name on a failure
// instead of its raw bytes, so it must stay in the type's namespace.
void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

// The time memocast's message was stamped with, as the wall time behind dos_now.
time_t stamped_time(const std::string& ctl) {
    // Takes the last record, where the newest message is. The text must hold at least one record:
    // with less, the subtraction wraps and substr throws, so the caller asks only after a
    // successful run.
    const std::string rec = ctl.substr(ctl.size() - msg_record_size);
    std::tm when{};
    int year = 0;
    std::sscanf(rec.c_str() + MSG_DATE, "%d-%d-%d", &when.tm_mon, &when.tm_mday, &year);
    std::sscanf(rec.c_str() + MSG_TIME, "%d:%d", &when.tm_hour, &when.tm_min);
    // For a stored date of 03-05-24, tm_mon goes from 3 to 2, as tm counts months from 0, and
    // tm_year becomes 124, as it counts years from 1900. Seconds stay 0, since just hours and
    // minutes are read.
    when.tm_mon -= 1;
    when.tm_year = year + 100;
    // A negative value lets mktime work out whether summer time applies; the 0 left by the braces
    // would claim standard time and could shift summer stamps by an hour.
    when.tm_isdst = -1;
    return std::mktime(&when);
}

// A base's C: path as the tree's directory (the fixture's names are upper case).
std::string base_dir(const std::string& base) {
    std::string dir = base.substr(3);
    for (char& c : dir) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dir;
}

// Every file of the tree but the inputs that only one program reads.
std::map<std::string, std::string> written(const HostTree& tree) {
    // One list serves both trees, as erasing a name that the snapshot lacks does nothing. Left in,
    // the inputs would make the trees compare unequal even when both programs wrote the same.
    std::map<std::string, std::string> files = tree.snapshot();
    for (const char* input : {"ZU/MEMOCAST.OPT", post_text_file, stdin_text_file}) files.erase(input);
    return files;
}

RunResult post_in_process(const PostCase& c) {
    std::vector<std::string> args = {"post", c.base};
    if (c.source == Source::file) args.push_back(post_text);
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Standard input is replaced even when the text comes from a file, so the command finds it
    // empty instead of reading the test runner's own. The object must outlive the run below.
    StdinFrom input(c.source == Source::standard_input ? c.text : "");
    return run_in_process(args);
}

class PostAgainstMemocast : public ::testing::TestWithParam<PostCase> {};

// memocast runs first and decides what is expected: on exit code 0 memotool must match its tree
// and number, otherwise its refusal. memotool then runs in this process, with a fake clock set to
// the minute memocast stamped, so that the times in the record and the log can agree.
TEST_P(PostAgainstMemocast, WritesWhatMemocastWritesOrRefusesAsItDoes) {
    const PostCase& c = GetParam();
    // The model is not written to and is what a refusal is measured against. Both copies start
    // equal to it, so a later difference comes from the runs or from the inputs written below.
    HostTree model;
    HostTree by_memocast(HostTree::CopyOf{model});
    HostTree by_memotool(HostTree::CopyOf{model});
    if (!c.setting.empty()) {
        by_memocast.settings["MEMOCAST_TEXT_CHARSET"] = c.setting;
        by_memotool.settings["MEMOCAST_TEXT_CHARSET"] = c.setting;
    }
    Group group = c.group;
    group.text_file = c.source == Source::file ? post_text : "(standard input)";
    by_memocast.set_options({group});
    write_file(by_memocast.root / (c.source == Source::file ? post_text_file : stdin_text_file), c.cp437_text);
    if (c.source == Source::file) write_file(by_memotool.root / post_text_file, c.text);

    RunResult memocast = by_memocast.run(c.memocast);
    TreeEnvironment here(by_memotool);
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    const std::string ctl = by_memocast.file(base_dir(c.base) + "/MESSAGE.CTL");
    // A refused run added no record to read a time from, and the base may have no control file at
    // all.
    if (memocast.exit_code == 0) clock.set_wall_time(stamped_time(ctl));
    RunResult r = post_in_process(c);

    EXPECT_EQ(written(by_memotool), written(by_memocast)) << r.err;
    if (memocast.exit_code == 0) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::string base = c.base;
        for (char& ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const uint8_t* last = reinterpret_cast<const uint8_t*>(ctl.data() + ctl.size() - msg_record_size);
        EXPECT_EQ(r.out, "posted " + base + " number " + std::to_string(get_u16(last + MSG_NUMBER)) + "\n");
        return;
    }
    // Together with the comparison above, this shows that memocast's refused run left its own tree
    // unchanged too.
    EXPECT_EQ(written(by_memotool), written(model));
    EXPECT_EQ(r.exit_code, 1);
    static const ToolRun ascii("ANSI_X3.4-1968");
    EXPECT_EQ(r.err, shown_refusal(ascii, after_banner(memocast.out)) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, PostAgainstMemocast, ::testing::ValuesIn(against_memocast),
                         [](const ::testing::TestParamInfo<PostCase>& info) {
                             // Parameter names may hold just letters, digits and underscores, so
                             // the index is used in place of the row's name. A row put in the
                             // middle renumbers the ones after it.
                             return "case" + std::to_string(info.index);
                         });

// What memotool post refuses before memocast's steps: its arguments, and texts that
// the host's character set cannot hold. Each writes nothing.
struct OwnRefusal {
    const char* name;
    std::vector<std::string> args;  // after "post"
    std::string text;               // standard input
    // In these rows 2 goes with a command line that cannot be taken, and 1 with a text or a file
    // that cannot be used.
    int status;
    std::string err;                // the refusal's line, without "memotool: "
};

const OwnRefusal own_refusals[] = {
    {"a character of the text that code page 437 lacks", {"C:\\MSGS\\GENERAL", "--to", "SAM SAMPLE"},
     "5 \xE2\x82\xAC\n", 1, "the text: code page 437, the host's character set, has no \xE2\x82\xAC (U+20AC)"},
    {"a character of a field that code page 437 lacks", {"C:\\MSGS\\GENERAL", "--to", "SAM \xC5\x81UKA"},
     "x\n", 2, "--to: code page 437, the host's character set, has no \xC5\x81 (U+0141)"},
    {"a text file that cannot be opened", {"C:\\MSGS\\GENERAL", "C:\\TEXTS\\GONE.TXT", "--to", "SAM SAMPLE"}, "",
     1, "cannot open C:\\TEXTS\\GONE.TXT"},
    {"no addressee", {"C:\\MSGS\\GENERAL"}, "x\n", 2, "post needs --to NAME"},
    {"no base", {"--to", "SAM SAMPLE"}, "x\n", 2, "post takes BASE and at most one FILE"},
    {"an unknown privacy", {"C:\\MSGS\\GENERAL", "--to", "SAM SAMPLE", "--privacy", "ALL"}, "x\n", 2,
     "--privacy takes PUB, PRI or NOK"},
    {"a bar in the subject, which would end its field", {"C:\\MSGS\\GENERAL", "--to", "SAM SAMPLE", "--subject", "a|b"},
     "x\n", 2, "--subject holds a bar, a line end, a Ctrl-Z or a NUL, which the group cannot hold"},
    {"a sender longer than its field", {"C:\\MSGS\\GENERAL", "--to", "SAM SAMPLE", "--from", std::string(31, 'S')},
     "x\n", 2, "--from is longer than 30 characters"},
    {"an option post does not take", {"C:\\MSGS\\GENERAL", "--to", "SAM SAMPLE", "--caller"}, "x\n", 2,
     "post does not take --caller"},
    {"an option without its value", {"C:\\MSGS\\GENERAL", "--to"}, "x\n", 2, "--to takes a value"},
};

void PrintTo(const OwnRefusal& c, std::ostream* os) { *os << c.name; }

class PostRefuses : public ::testing::TestWithParam<OwnRefusal> {};

TEST_P(PostRefuses, BeforeMemocastsStepsAndWritesNothing) {
    const OwnRefusal& c = GetParam();
    HostTree tree;
    const auto before = tree.snapshot();
    TreeEnvironment here(tree);
    std::vector<std::string> args = {"post"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    StdinFrom input(c.text);
    RunResult r = run_in_process(args);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(lines_of(r.err).at(0), "memotool: " + c.err);
    EXPECT_EQ(tree.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostRefuses, ::testing::ValuesIn(own_refusals),
                         [](const ::testing::TestParamInfo<OwnRefusal>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A text longer than memocast posts is refused, from a file before it is read and
// from standard input once one byte more than the bound has been read, never more.
TEST(Post, RefusesATextLongerThanMemocastPosts) {
    // Goes 4096 bytes past the bound, so that a reader taking more than one extra byte has more to
    // take and shows it in the offset.
    const std::string too_long(static_cast<size_t>(message_source_most_bytes) + 4096, 'x');
    struct Case {
        const char* source;
        std::string err;
    };
    const Case cases[] = {
        {post_text, std::string("memotool: cannot open ") + post_text + ": too large"},
        {"-", "memotool: cannot read standard input: too large"},
    };
    for (const Case& c : cases) {
        HostTree tree;
        write_file(tree.root / post_text_file, too_long);
        const auto before = tree.snapshot();
        TreeEnvironment here(tree);
        StdinFrom input(too_long);
        RunResult r = run_in_process({"post", "C:\\MSGS\\GENERAL", c.source, "--to", "SAM SAMPLE"});
        EXPECT_EQ(r.exit_code, 1) << c.source;
        EXPECT_EQ(r.err, c.err + "\n");
        const off_t read = lseek(0, 0, SEEK_CUR);
        // The one byte past the bound tells a text of exactly the greatest length from a longer
        // one. In the file case standard input holds the long text too, and offset 0 shows that it
        // was not touched.
        EXPECT_EQ(read, std::string(c.source) == "-" ? message_source_most_bytes + 1 : 0) << c.source;
        // Compared with == inside EXPECT_TRUE, so that a failure does not print two snapshots that
        // each hold the long text.
        EXPECT_TRUE(tree.snapshot() == before) << c.source << " wrote into the tree";
    }
}

// --json: one object with the base, the new number, its text file and its marker;
// a second message into the base takes the next number and holds no lock after.
TEST(Post, TellsTheNewMessageAsJson) {
    HostTree tree;
    tree.add_base("MSGS/GENERAL", ctl_record(9));
    TreeEnvironment here(tree);
    const std::vector<std::string> args = {"post", "c:\\msgs\\general", "--to", "SAM SAMPLE", "--json"};
    {
        StdinFrom input("first\n");
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.out,
                  "{\"base\":\"C:\\\\MSGS\\\\GENERAL\",\"number\":10,"
                  "\"text_file\":\"C:\\\\MSGS\\\\GENERAL\\\\ZUMSGS\\\\00001.MES\",\"marker\":\"9\"}\n")
            << r.err;
    }
    StdinFrom input("second\n");
    expect_gives_back({args, 0}, {tree.root / "MSGS/GENERAL/MESSAGE.CTL", tree.root / "ZU/LOGS/MEMOCAST.LOG"});
    // One record came with add_base and two were posted.
    EXPECT_EQ(records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).size(), 3u);
}

}  // namespace
