// Runs of the program that end in the help text or in a command-line error.
#include <gtest/gtest.h>

#include "build_version.h"
#include "driver/driver_fixture.h"

namespace {

// The error lines sound the bell, and the tests compare output byte for byte, so it has to be part
// of the expected text.
const std::string bell = "\a";

// For an argument that is no option at all: one line, then the help text. An empty argument leaves
// two spaces before the bell.
std::string short_invalid(const std::string& arg) {
    return "MEMOCAST: Invalid Option ==> " + arg + " " + bell + "\n" + help_output;
}
// For an argument that starts like an option but is refused: the same line with a blank line
// before and after it.
std::string framed_invalid(const std::string& arg) {
    return "\nMEMOCAST: Invalid Option ==> " + arg + " " + bell + "\n\n" + help_output;
}
std::string combination_error(const std::string& text) {
    return "MEMOCAST: " + text + "  Enter MEMOCAST ?  " + bell + "\n";
}
const std::string zupath_missing =
    "MEMOCAST: Cannot find ZUPATH.  Use SET ZUPATH= command. \a \n"
    "MEMOCAST: In a Linux shell: export ZUPATH='C:\\ZU' \n\n";

// The banner is left out of the expected text because expect_runs puts it in front; a run without
// a banner has to be compared by the test itself.
struct RunCase {
    std::vector<std::string> args;
    std::string after_banner;
    int exit_code;
};

// Names the failing run in a message. The brackets make an empty argument visible: {""} gives
// "[]", while no arguments give nothing.
std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += "[" + a + "]";
    return s;
}

// Every case runs with both forms of ZUPATH and an empty host directory: no case may
// need a host file.
class CommandLine : public ::testing::TestWithParam<ZuForm> {
protected:
    void expect_runs(const std::vector<RunCase>& cases, bool with_zupath = true) {
        for (const RunCase& c : cases) {
            RunResult r = run_memocast(c.args, host.options(GetParam(), with_zupath));
            EXPECT_EQ(r.out, banner() + c.after_banner) << joined(c.args);
            EXPECT_EQ(r.exit_code, c.exit_code) << joined(c.args);
        }
    }
    HostTree host;
};

// A first argument that begins with "?" decides the run: the "/X" after it, an error elsewhere, is
// not reported.
TEST_P(CommandLine, HelpModeNeedsNoZupathAndReadsNothing) {
    expect_runs({{{}, help_output, 0}, {{"?"}, help_output, 0}, {{"?anything", "/X"}, help_output, 0}},
                false);
}

// These two are compared without the banner, so they cannot go through expect_runs until they
// stand beside another option.
TEST_P(CommandLine, LinuxHelpAndVersionAloneSkipTheBanner) {
    const std::string version = std::string("memocast ") + memocast_version + " (commit " + memocast_commit + ")\n";
    const std::vector<RunCase> alone = {{{"--help"}, help_output, 0}, {{"--version"}, version, 0}};
    for (const RunCase& c : alone) {
        RunResult r = run_memocast(c.args, host.options(GetParam(), false));
        EXPECT_EQ(r.out, c.after_banner) << joined(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << joined(c.args);
    }
    // Beside other options they are options like any other, and refused as before.
    expect_runs({{{"--help", "/I"}, framed_invalid("--help"), 99},
                 {{"/I", "--version"}, framed_invalid("--version"), 99}});
}

// "U", "/X" and "/M" would each earn a different error of their own, and "/I" is a good option;
// all four get the same message, so ZUPATH is checked first.
TEST_P(CommandLine, MissingZupathIsReportedBeforeAnyOptionError) {
    expect_runs({{{"U"}, zupath_missing, 99},
                 {{"/X"}, zupath_missing, 99},
                 {{"/M"}, zupath_missing, 99},
                 {{"/I"}, zupath_missing, 99}},
                false);
}

// Arguments are taken from left to right and the first that ends the run wins: "/?" hides the "/X"
// after it, but an "/X" before it is reported.
TEST_P(CommandLine, HelpOptionInAnyPositionEndsTheRun) {
    // Later arguments and the combination rules are not looked at, and ZU.CNF (absent
    // here) is not read.
    expect_runs({{{"/?"}, help_output, 0},
                 {{"-?"}, help_output, 0},
                 {{"/I", "/M", "/?", "/X"}, help_output, 0},
                 {{"/X", "/?"}, framed_invalid("/X"), 99}});
}

// An option starts with "/" or "-". A bare word, a file name after a good option, an empty
// argument and a backslash do not, so they get the line without the blank lines.
TEST_P(CommandLine, ArgumentsThatAreNotOptionsGetTheShortLine) {
    expect_runs({{{"U"}, short_invalid("U"), 99},
                 {{"/U", "memocast.opt"}, short_invalid("memocast.opt"), 99},
                 {{""}, short_invalid(""), 99},
                 {{"\\I"}, short_invalid("\\I"), 99}});
}

// A lone "/" already counts as an option, though an unknown one. After a good "/U" the message
// names only the argument that failed.
TEST_P(CommandLine, UnknownOptionsGetTheFramedLine) {
    expect_runs({{{"/X"}, framed_invalid("/X"), 99},
                 {{"-xyz"}, framed_invalid("-xyz"), 99},
                 {{"/"}, framed_invalid("/"), 99},
                 {{"/U", "/B"}, framed_invalid("/B"), 99},
                 {{"/1"}, framed_invalid("/1"), 99}});
}

// The message must repeat the argument uncut, although its value is too long to be kept. The
// "/aFT" beside the long path satisfies the combination rules, so the length is the only thing
// left to refuse.
TEST_P(CommandLine, ValuesTooLongToHoldGetTheFramedLineWithTheWholeArgument) {
    const std::string long_name = "/I" + std::string(80, 'N');
    const std::string long_base = "/Mc:\\" + std::string(65, 'B');  // 68 characters of path
    expect_runs({{{long_name}, framed_invalid(long_name), 99},
                 {{long_base, "/aFT"}, framed_invalid(long_base), 99}});
}

// The level refused is the second character after the "a", the one to change to. It is echoed as
// the raw byte, even above 127, and no help text follows.
TEST_P(CommandLine, BadNewAccessLevelIsError9) {
    expect_runs({{{"/aF!"}, "MEMOCAST: The new access level is not allowed => ! \a\n", 99},
                 {{"/U", "-a*~"}, "MEMOCAST: The new access level is not allowed => ~ \a\n", 99},
                 {{"/aF\x80"}, "MEMOCAST: The new access level is not allowed => \x80 \a\n", 99}});
}

// When a run breaks several rules, the first one checked is reported: "/M" alone lacks both path
// and level and gets the level's message. The path's message needs a level to be given, and "/Mx"
// counts as having no path. In the last case a complete "/M" does not save the run.
TEST_P(CommandLine, CombinationRulesInTheirOrder) {
    const std::string e10 = combination_error("/M option requires a Message Base Pathname.");
    const std::string e11 = combination_error("/M option requires /aFT, ie Access From->To.");
    const std::string e12 = combination_error("/R option can only have a /I with it.");
    expect_runs({
        {{"/M"}, e11, 99},  // no path and no new level: the level is reported first
        {{"/Mc:\\base"}, e11, 99},
        {{"/Mc:\\base", "/aF"}, e11, 99},
        {{"/Mc:\\base", "/aFT", "/a"}, e11, 99},  // the later /A overwrites the levels
        {{"/M", "/aFT"}, e10, 99},
        {{"/Mx", "/aFT"}, e10, 99},
        {{"/N", "/U"}, e12, 99},
        {{"/N", "/aFT"}, e12, 99},
        {{"-n", "/Mc:\\base", "/aFT"}, e12, 99},
    });
}

// Runs each test above once for each form of ZUPATH; GetParam() hands the form to host.options.
INSTANTIATE_TEST_SUITE_P(BothForms, CommandLine, ::testing::Values(ZuForm::dos, ZuForm::host),
                         zu_form_name);

}  // namespace
