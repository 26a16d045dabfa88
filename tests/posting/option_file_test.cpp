// The option file as a user writes it: groups of eight barred lines, end marks,
// reply marks, incomplete groups, line pieces, where the file is looked for, and
// values too long for their fields.
#include <fcntl.h>

#include <cerrno>

#include "common/seam_guard.h"
#include "platform/dos_handle.h"
#include "posting/host_fixture.h"
#include "posting/option_file.h"

namespace {

// A run on the host tree of the fixture, mapped as drive C.
RunContext run_on_host_tree() {
    RunContext run;
    run.paths.ZUPATH = "C:\\ZU\\";
    run.paths.LANPATH = "C:\\ZU\\LAN\\";
    run.paths.BBSPATH = "C:\\ZU\\BBS\\";
    run.paths.ZULOG = "C:\\ZU\\LOGS\\MEMOCAST.LOG";
    return run;
}

const std::string bell = "\a";

std::vector<std::string> general_records(const HostTree& tree) {
    return records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
}

TEST(OptionFile, GroupsArePostedInFileOrderEachWithOnlyItsOwnValues) {
    HostTree tree;
    Group first;
    first.about = "First";
    first.sec = "PUB";
    Group second;
    second.about = "Second";
    second.sec = "";
    second.from = "";
    tree.set_options({first, second});
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(after_banner(r.out), "");
    auto recs = general_records(tree);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(field_text(recs[0], 65, 31), "First");
    EXPECT_EQ(recs[0][118], 0);
    EXPECT_EQ(field_text(recs[1], 65, 31), "Second");
    EXPECT_EQ(field_text(recs[1], 3, 31), "");
    EXPECT_EQ(recs[1][118], 1);
}

TEST(OptionFile, EmptyFilePostsNothing) {
    HostTree tree;
    write_file(tree.root / "ZU/MEMOCAST.OPT", "");
    auto before = tree.snapshot();
    RunResult r = tree.run({"/I"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tree.snapshot(), before);
}

TEST(OptionFile, IncompleteLastGroupIsDroppedSilently) {
    HostTree tree;
    std::string text = option_text({Group{}});
    std::string second = option_text({Group{}});
    size_t five_lines = 0;
    for (int i = 0; i < 5; ++i) five_lines = second.find('\n', five_lines) + 1;
    write_file(tree.root / "ZU/MEMOCAST.OPT", text + second.substr(0, five_lines));
    RunResult r = tree.run({"/I"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(after_banner(r.out), "");
    EXPECT_EQ(general_records(tree).size(), 1u);
}

struct FormatCase {
    const char* name;
    int line;               // line of the second group that is replaced (1-8)
    std::string text;       // its new text, line end included
    std::string message;    // what is printed after the banner
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class OptionFileFormat : public ::testing::TestWithParam<FormatCase> {};

// The whole file is checked before anything is written: a refused second group
// leaves the first unposted, with the line and code its posting would have met.
TEST_P(OptionFileFormat, RefusesTheWholeFileBeforePostingAnything) {
    const FormatCase& c = GetParam();
    HostTree tree;
    std::string text = option_text({Group{}});
    std::string second = option_text({Group{}});
    size_t begin = 0;
    for (int i = 1; i < c.line; ++i) begin = second.find('\n', begin) + 1;
    size_t end = second.find('\n', begin) + 1;
    second.replace(begin, end - begin, c.text);
    write_file(tree.root / "ZU/MEMOCAST.OPT", text + second);
    RunResult r = tree.run({"/I"});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(after_banner(r.out), c.message);
    EXPECT_EQ(general_records(tree).size(), 0u);
    EXPECT_EQ(tree.log(), "");
}

const std::string missing_bar = "MEMOCAST: A '|' is Missing from a field in the Control File" + bell;
const std::string no_end_mark = "MEMOCAST: No # end-of-fields in control file" + bell + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionFileFormat,
    ::testing::Values(
        FormatCase{"SubjectWithoutBar", 5, "Hello\r\n", missing_bar},
        FormatCase{"EndMarkWithoutBar", 8, "#\r\n", missing_bar},
        FormatCase{"EndMarkNotHash", 8, "X|\r\n", no_end_mark},
        // A line of 150 characters is read as pieces of 99: the first has no bar.
        FormatCase{"BarBeyondTheFirstPiece", 5, std::string(119, 'a') + "|" + std::string(30, 'b') + "\r\n",
                   missing_bar},
        FormatCase{"TextFileTooLong", 1, "C:\\TEXTS\\" + std::string(71, 'X') + "|\r\n",
                   "MEMOCAST: Text file path longer than 79 characters in line 9 of C:\\ZU\\MEMOCAST.OPT " +
                       bell + "\n"},
        FormatCase{"BaseTooLong", 2, "C:\\MSGS\\" + std::string(55, 'X') + "|\r\n",
                   "MEMOCAST: Message base path longer than 62 characters in line 10 of C:\\ZU\\MEMOCAST.OPT " +
                       bell + "\n"},
        FormatCase{"FromTooLong", 3, std::string(31, 'F') + "|\r\n",
                   "MEMOCAST: From name longer than 30 characters in line 11 of C:\\ZU\\MEMOCAST.OPT " + bell +
                       "\n"},
        FormatCase{"ToTooLong", 4, std::string(31, 'T') + "|\r\n",
                   "MEMOCAST: To name longer than 30 characters in line 12 of C:\\ZU\\MEMOCAST.OPT " + bell +
                       "\n"}),
    [](const auto& info) { return info.param.name; });

TEST(OptionFile, LongestValuesThatFitArePosted) {
    HostTree tree;
    Group g;
    std::string name(70, 'L');  // C:\TEXTS\ and 70 characters: 79
    g.text_file = "C:\\TEXTS\\" + name;
    write_file(tree.root / ("TEXTS/" + name), "Text\r\n");
    std::string dir(54, 'B');   // C:\MSGS\ and 54 characters: 62
    g.base = "C:\\MSGS\\" + dir;
    tree.add_base("MSGS/" + dir);
    g.from = std::string(30, 'F');
    g.about = std::string(35, 'S');
    tree.set_options({g});
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto recs = records_of(tree.file("MSGS/" + dir + "/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].substr(3, 31), std::string(30, 'F') + '\0');
    EXPECT_EQ(recs[0].substr(65, 31), std::string(30, 'S') + '\0');
}

TEST(OptionFile, ReplyMarksAreRemovedFromTheSubject) {
    const std::pair<std::string, std::string> cases[] = {
        {"Re: Re: Hello", "Hello"}, {"RE:Hello", "ello"}, {"re: x", "x"},  {"Re:", ""},
        {"rE: Hello", "rE: Hello"}, {"Re: " + std::string(40, 'z'), std::string(30, 'z')},
    };
    HostTree tree;
    std::vector<Group> groups;
    for (const auto& [subject, expected] : cases) {
        Group g;
        g.about = subject;
        groups.push_back(g);
    }
    tree.set_options(groups);
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto recs = general_records(tree);
    ASSERT_EQ(recs.size(), std::size(cases));
    for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(field_text(recs[i], 65, 31), cases[i].second) << cases[i].first;
}

TEST(OptionFile, ValueIsTheTextBeforeTheFirstBarAndTheBaseIsUpperCased) {
    HostTree tree;
    Group g;
    g.base = "c:\\msgs\\readonly";
    g.about = "Part one|part two";
    tree.set_options({g});
    EXPECT_TRUE(tree.refuses_unchanged({"/I"}, "MEMOCAST: The supplied message base is READ Only => C:\\MSGS\\READONLY \a\n"));

    g.base = base_general;
    tree.set_options({g});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(field_text(general_records(tree)[0], 65, 31), "Part one");
}

TEST(OptionFile, IsLookedForInZupathThenInTheLanPath) {
    HostTree tree;
    write_file(tree.root / "ZU/LAN/MY.OPT", option_text({Group{}}));
    RunResult r = tree.run({"/IMY.OPT"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(general_records(tree).size(), 1u);

    write_file(tree.root / "ZU/MY.OPT", option_text({Group{}, Group{}}));
    ASSERT_EQ(tree.run({"/IMY.OPT"}).exit_code, 0);
    EXPECT_EQ(general_records(tree).size(), 3u);

    EXPECT_TRUE(tree.refuses_unchanged({"/INONE.OPT"}, "MEMOCAST: Can not find => C:\\ZU\\LAN\\NONE.OPT \a\n"));
}

// A run that the check refuses writes nothing at all: no message of an earlier
// group, no log line, and no change of the caller's level with /U /aFT.
TEST(WholeFileCheck, ARefusedRunWritesNothing) {
    Group missing_text;
    missing_text.text_file = "C:\\TEXTS\\MISSING.TXT";
    Group read_only;
    read_only.base = base_readonly;
    Group no_base;
    no_base.base = "C:\\MSGS\\NOWHERE";
    Group unknown;
    unknown.to = "NOBODY HERE";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Group second;
        std::string out;
        void (*change_tree)(HostTree&) = nullptr;
    };
    const Case cases[] = {
        {"NoOptionFile", {"/INOSUCH.OPT", "/U", "/aFT"}, Group{},
         "MEMOCAST: Can not find => C:\\ZU\\LAN\\NOSUCH.OPT " + bell + "\n"},
        {"TextFileMissing", {"/U", "/aFT"}, missing_text, "MEMOCAST: Can not open => C:\\TEXTS\\MISSING.TXT " + bell + "\n"},
        {"ReadOnlyArea", {"/I"}, read_only,
         "MEMOCAST: The supplied message base is READ Only => C:\\MSGS\\READONLY " + bell + "\n"},
        {"NoControlFile", {"/I"}, no_base, "MEMOCAST: Can not open => C:\\MSGS\\NOWHERE\\MESSAGE.CTL " + bell + "\n"},
        {"UnknownAddressee", {"/I"}, unknown, "MEMOCAST: _USER.CTL does not contain => NOBODY HERE " + bell + "\n"},
        // What only posting meets when it reads the base or opens the log.
        {"DamagedControlFile", {"/U", "/aFT"}, Group{},
         "MEMOCAST: Damaged, its length is not a whole number of 128-byte records => "
         "C:\\MSGS\\GENERAL\\MESSAGE.CTL " + bell + "\n",
         [](HostTree& t) { t.add_base("MSGS/GENERAL", ctl_record(1) + "\a"); }},
        {"NoNumberLeftForTheSecondGroup", {"/U", "/aFT"}, Group{},
         "MEMOCAST: Would pass message number 65535, the last there can be, with the run's messages => "
         "C:\\MSGS\\GENERAL\\MESSAGE.CTL " + bell + "\n",
         [](HostTree& t) { t.add_base("MSGS/GENERAL", ctl_record(65534)); }},
        {"NoLogDirectory", {"/U", "/aFT"}, Group{}, "MEMOCAST: Can not open => C:\\ZU\\LOGS\\MEMOCAST.LOG " + bell + "\n",
         [](HostTree& t) { std::filesystem::remove_all(t.root / "ZU/LOGS"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
        tree.set_options({Group{}, c.second});
        if (c.change_tree) c.change_tree(tree);
        EXPECT_TRUE(tree.refuses_unchanged(c.args, c.out));
    }
}

// The option file that the seam below rewrites at the run's first write, which in a
// /U /aFT run is the caller's new level: between the check and the postings.
std::string rewritten_option_file;

long rewrite_options_at_first_write(int handle, const void* bytes, unsigned count) {
    if (!rewritten_option_file.empty()) {
        Group no_base;
        no_base.base = "C:\\MSGS\\NOWHERE";
        write_file(rewritten_option_file, option_text({Group{}, no_base}));
        rewritten_option_file.clear();
    }
    return dos_real_seams.raw_write(handle, bytes, count);
}

// The postings take the groups that the check read, not the file as it is later: a
// group added after the check is not posted, and cannot end the run half done.
TEST(WholeFileCheck, ThePostingsTakeTheGroupsThatWereChecked) {
    HostTree tree;
    tree.set_caller("F SAM SAMPLE F 28800 ANSI");
    tree.set_options({Group{}});
    SeamGuard seams;
    rewritten_option_file = tree.root / "ZU/MEMOCAST.OPT";
    dos_seam.raw_write = rewrite_options_at_first_write;
    RunResult r = tree.run_here({"/U", "/aFT"});
    EXPECT_TRUE(rewritten_option_file.empty()) << "the file was rewritten";
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).size(), 1u);
}

}  // namespace

// An option text held in memory is checked exactly as the same bytes in the option
// file are, its error lines naming it by the name given.
TEST(WholeFileCheck, ATextInMemoryIsCheckedAsTheFileWithItsBytes) {
    Group long_from;
    long_from.from = std::string(31, 'F');
    Group unknown;
    unknown.to = "NOBODY HERE";
    const struct {
        std::string text;
        int code;  // -1 when every group would be posted
    } cases[] = {
        {option_text({Group{}, Group{}}), -1},
        {option_text({Group{}, long_from}), 99},
        {option_text({unknown}), 99},
        {"C:\\TEXTS\\HELLO.TXT\r\n", 99},
        {option_text({Group{}}) + "\x1a" + option_text({unknown}), -1},
    };
    HostTree tree;
    ScopedEnv drive("MEMOCAST_DRIVE_C", tree.root.path().c_str());
    RunContext run = run_on_host_tree();
    for (const auto& [text, code] : cases) {
        SCOPED_TRACE(text);
        write_file(tree.root / "ZU/MEMOCAST.OPT", text);
        StepResult from_file = run_step([&] { check_option_file(run, read_option_file(run)); });
        DosTextHandle bytes(text_open_bytes(text));
        StepResult from_bytes = run_step([&] { check_option_text(run, bytes.get(), "C:\\ZU\\MEMOCAST.OPT"); });
        EXPECT_EQ(from_file.code, code);
        EXPECT_EQ(from_bytes.code, from_file.code);
        EXPECT_EQ(from_bytes.out, from_file.out);
    }
    DosTextHandle named(text_open_bytes(cases[1].text));
    StepResult r = run_step([&] { check_option_text(run, named.get(), "the sysop's draft"); });
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.out, "MEMOCAST: From name longer than 30 characters in line 11 of the sysop's draft " + bell + "\n");
}

// A text file's directory on a read-only mount takes no new file: the check refuses
// the run before the level changes, as posting would refuse its group.
TEST(WholeFileCheck, ATextDirectoryThatTakesNoNewFileRefusesTheRun) {
    HostTree tree;
    tree.set_caller("F SAM SAMPLE F 28800 ANSI");
    tree.set_options({Group{}});
    SeamGuard seams;
    dos_seam.access = [](const char*, int) {
        errno = EROFS;
        return -1;
    };
    auto before = tree.snapshot();
    RunResult r = tree.run_here({"/U", "/aFT"});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(after_banner(r.out), "MEMOCAST: Can not open => C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES " + bell + "\n");
    EXPECT_EQ(tree.snapshot(), before);
}

namespace {

// A block of a message text file under MARKER.
std::string text_block(char marker, const std::string& text) { return "\r\n\x18SOM" + std::string(1, marker) + "\r\n" + text + "\r\n"; }

std::string damaged_text_line(const std::string& file) {
    return "MEMOCAST: Damaged, holds a text under this message's marker that no record names => " + file + " " + bell +
           "\n";
}

// The check reads each base once and looks at each text file once a run: every later
// group takes its number and its text file's verdict from what was found, without
// taking one base's findings, or one file's, for another's.
TEST(WholeFileCheck, LaterGroupsIntoABaseAreCheckedAgainstWhatWasReadOfIt) {
    // A stray block under marker 1 that one under no posting's marker keeps.
    const std::string stray = text_block('1', "stray") + text_block('x', "not a posting's");
    std::string first_seven, held_blocks;
    for (uint16_t n = 1; n <= 7; ++n) {
        first_seven += ctl_record(n);
        held_blocks += text_block(static_cast<char>('0' + n - 1), "held");
    }
    const std::string general_second = damaged_text_line("C:\\MSGS\\GENERAL\\ZUMSGS\\00002.MES");
    const std::string general_first = damaged_text_line("C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES");
    const std::string public_first = damaged_text_line("C:\\MSGS\\PUBLIC\\ZUMSGS\\00001.MES");
    const std::string no_number = "MEMOCAST: Would pass message number 65535, the last there can be, with the "
                                  "run's messages => C:\\MSGS\\GENERAL\\MESSAGE.CTL " + bell + "\n";
    struct Case {
        const char* name;
        std::string pattern;      // the groups' bases in turn: G GENERAL, P PUBLIC
        std::string general_ctl;  // GENERAL's control file
        std::string text_file;    // a text file there is (under C:), and its bytes
        std::string text;
        std::string verdicts;     // each group's: 0 posted, 9 refused (99)
        std::string out;
    };
    const Case cases[] = {
        // GENERAL takes two more numbers; PUBLIC's first file refuses its second message.
        {"TwoBasesInTurns", "GPGPGP", ctl_record(65532) + ctl_record(65533), "MSGS/PUBLIC/ZUMSGS/00001.MES", stray,
         "000999", public_first + no_number + public_first},
        // The first ten go into a new file; the second file refuses the twelfth.
        {"FromANewTextFileIntoADamagedOne", std::string(13, 'G'), "", "MSGS/GENERAL/ZUMSGS/00002.MES", stray,
         "0000000000099", general_second + general_second},
        // Dead posters' blocks under the markers of numbers 9 and 8, in that order, after
        // the held ones: message 8 finds both cut, but the check takes the run's message
        // 8 as held when it comes to 9, so that the block before it is kept and refuses 9.
        {"ACutBlockUnderAMarkerThatTheRunMakesHeld", "GGG", first_seven, "MSGS/GENERAL/ZUMSGS/00001.MES",
         held_blocks + text_block('8', "dead") + text_block('7', "dead"), "099", general_first + general_first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        tree.add_base("MSGS/GENERAL", c.general_ctl);
        write_file(tree.root / c.text_file, c.text);
        std::vector<Group> groups(c.pattern.size());
        for (size_t i = 0; i < groups.size(); ++i)
            if (c.pattern[i] == 'P') groups[i].base = base_public;
        ScopedEnv drive("MEMOCAST_DRIVE_C", tree.root.path().c_str());
        RunContext run = run_on_host_tree();
        std::string verdicts;
        const GroupSink note = [&](const RunContext&, const GroupVerdict& v) { verdicts += v.CODE == 99 ? '9' : '0'; };
        DosTextHandle text(text_open_bytes(option_text(groups)));
        StepResult r = run_step([&] { check_option_text(run, text.get(), "C:\\ZU\\MEMOCAST.OPT", note); });
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(verdicts, c.verdicts);
        EXPECT_EQ(r.out, c.out);
    }
}

// Whether another program could lock GENERAL's control file at this moment.
std::string general_ctl;
int ctl_locks_refused = 0;
int ctl_locks_granted = 0;

int open_noting_base_lock(const char* path, int flags, mode_t mode) {
    if (std::string(path).ends_with(".MES")) {
        int fd = dos_real_seams.open(general_ctl.c_str(), O_RDWR, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_len = 1;
        if (fd >= 0 && dos_real_seams.fcntl(fd, F_OFD_SETLK, &lock) == 0) ++ctl_locks_granted;
        else ++ctl_locks_refused;
        if (fd >= 0) dos_real_seams.close(fd);
    }
    return dos_real_seams.open(path, flags, mode);
}

// The check looks at each text file while it holds the base's lock, as posting will
// write it: another poster cannot make or fill the file between the check's reading
// of the base's last records and its look at the file, which would refuse a run for
// a text file that another poster was posting into.
TEST(WholeFileCheck, EachTextFileIsLookedAtUnderTheBaseLock) {
    HostTree tree;
    tree.add_base("MSGS/GENERAL", "");
    write_file(tree.root / "MSGS/GENERAL/ZUMSGS/00002.MES", "");
    general_ctl = tree.root / "MSGS/GENERAL/MESSAGE.CTL";
    ctl_locks_refused = ctl_locks_granted = 0;
    ScopedEnv drive("MEMOCAST_DRIVE_C", tree.root.path().c_str());
    RunContext run = run_on_host_tree();
    run.DOSSHARE = 1;
    DosTextHandle text(text_open_bytes(option_text(std::vector<Group>(13))));
    SeamGuard seams;
    dos_seam.open = open_noting_base_lock;
    StepResult r = run_step([&] { check_option_text(run, text.get(), "C:\\ZU\\MEMOCAST.OPT"); });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(ctl_locks_granted, 0);
    EXPECT_GE(ctl_locks_refused, 2);  // the new first file and the second one
}

}  // namespace
