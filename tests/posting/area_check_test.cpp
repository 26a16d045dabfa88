// How ZUMDIR.BBS marks a message base, and where it is looked for. Each area type
// shows in how a private message with a short Net/Node id fares.
#include "posting/host_fixture.h"

namespace {

// The loop's private message with net 1/2 draws a different outcome from each area type, so the
// text printed tells which marker was found.
const std::string public_only = "MEMOCAST: The supplied message base is PUBLIC Only => C:\\MSGS\\GEN \a\n";
const std::string network = "MEMOCAST: Net/Nodeid MUST be 7 characters \a\n";
const std::string read_only = "MEMOCAST: The supplied message base is READ Only => C:\\MSGS\\GEN \a\n";
// A posted message prints nothing after the banner; the loop also branches on this value to expect
// a posting instead of a refusal.
const std::string private_posted = "";

struct AreaCase {
    const char* name;
    std::string bbs, lan, zu;  // ZUMDIR.BBS in the BBS path, the LAN path, ZUPATH ("-": none)
    std::string out;
};

TEST(AreaCheck, MarkerInFrontOfTheFirstOccurrenceDecides) {
    // An occurrence without a marker ends the search of its line only: in FirstMarkedLineWins line
    // one is passed over and the $ of line two decides, while in OnlyTheFirstOccurrence the ^
    // later in the same line is not seen. A base left unmarked gets the network check of the id.
    const AreaCase cases[] = {
        {"CaseIgnored", "^c:\\msgs\\gen\r\n", "-", "-", public_only},
        {"AfterABlank", " C:\\MSGS\\GEN\r\n", "-", "-", network},
        {"NotNamed", "$C:\\MSGS\\OTHER\r\n", "-", "-", network},
        {"FirstMarkedLineWins", "C:\\MSGS\\GEN\r\n$C:\\MSGS\\GEN\r\n<C:\\MSGS\\GEN\r\n", "-", "-", private_posted},
        {"OnlyTheFirstOccurrence", "X C:\\MSGS\\GEN ^C:\\MSGS\\GEN\r\n", "-", "-", network},
        {"SubstringOfALongerPath", "<C:\\MSGS\\GENERAL\r\n$C:\\MSGS\\GEN\r\n", "-", "-", read_only},
        {"BbsPathFirst", "^C:\\MSGS\\GEN\r\n", "<C:\\MSGS\\GEN\r\n", "$C:\\MSGS\\GEN\r\n", public_only},
        {"ThenLanPath", "-", "<C:\\MSGS\\GEN\r\n", "$C:\\MSGS\\GEN\r\n", read_only},
        {"ThenZupath", "-", "-", "$C:\\MSGS\\GEN\r\n", private_posted},
        {"Nowhere", "-", "-", "-", "MEMOCAST: Can not open => C:\\ZU\\ZUMDIR.BBS \a\n"},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        tree.add_base("MSGS/GEN");
        // The HostTree constructor writes this file, which would otherwise be found in the cases
        // that want none in the BBS path.
        std::filesystem::remove(tree.root / "ZU/BBS/ZUMDIR.BBS");
        const std::pair<const std::string*, const char*> places[] = {
            {&c.bbs, "ZU/BBS/ZUMDIR.BBS"}, {&c.lan, "ZU/LAN/ZUMDIR.BBS"}, {&c.zu, "ZU/ZUMDIR.BBS"}};
        for (const auto& [text, place] : places)
            if (*text != "-") write_file(tree.root / place, *text);
        Group g;
        g.base = "C:\\MSGS\\GEN";
        g.sec = "PRI";
        // Three characters where a network area wants seven.
        g.net = "1/2";
        tree.set_options({g});
        if (c.out != private_posted) {
            EXPECT_TRUE(tree.refuses_unchanged({"/I"}, c.out));
            continue;
        }
        RunResult r = tree.run({"/I"});
        EXPECT_EQ(after_banner(r.out), c.out);
        EXPECT_EQ(r.exit_code, 0);
        // add_base left the control file empty, so the one record is this run's.
        EXPECT_EQ(records_of(tree.file("MSGS/GEN/MESSAGE.CTL")).size(), 1u);
    }
}

}  // namespace
