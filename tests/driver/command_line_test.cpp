// Runs of the program that end in the help text or in a command-line error.
#include <gtest/gtest.h>

#include "driver/driver_fixture.h"

namespace {

const std::string BELL = "\a";

std::string SHORT_INVALID(const std::string& arg) {
    return "MEMOCAST: Invalid Option ==> " + arg + " " + BELL + "\n" + HELP_OUTPUT;
}
std::string FRAMED_INVALID(const std::string& arg) {
    return "\nMEMOCAST: Invalid Option ==> " + arg + " " + BELL + "\n\n" + HELP_OUTPUT;
}
std::string COMBINATION_ERROR(const std::string& text) {
    return "MEMOCAST: " + text + "  Enter MEMOCAST ?  " + BELL + "\n";
}
const std::string ZUPATH_MISSING =
    "MEMOCAST: Cannot find ZUPATH.  Use SET ZUPATH= command. \a \n\n";

struct RunCase {
    std::vector<std::string> args;
    std::string after_banner;
    int exit_code;
};

std::string JOINED(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += "[" + a + "]";
    return s;
}

// Every case runs with both forms of ZUPATH and an empty host directory: no case may
// need a host file.
class CommandLine : public ::testing::TestWithParam<ZuForm> {
protected:
    void EXPECT_RUNS(const std::vector<RunCase>& cases, bool with_zupath = true) {
        for (const RunCase& c : cases) {
            RunResult r = RUN_MEMOCAST(c.args, host.options(GetParam(), with_zupath));
            EXPECT_EQ(r.out, BANNER() + c.after_banner) << JOINED(c.args);
            EXPECT_EQ(r.exit_code, c.exit_code) << JOINED(c.args);
        }
    }
    HostTree host;
};

TEST_P(CommandLine, HelpModeNeedsNoZupathAndReadsNothing) {
    EXPECT_RUNS({{{}, HELP_OUTPUT, 0}, {{"?"}, HELP_OUTPUT, 0}, {{"?anything", "/X"}, HELP_OUTPUT, 0}},
                false);
}

TEST_P(CommandLine, MissingZupathIsReportedBeforeAnyOptionError) {
    EXPECT_RUNS({{{"U"}, ZUPATH_MISSING, 99},
                 {{"/X"}, ZUPATH_MISSING, 99},
                 {{"/M"}, ZUPATH_MISSING, 99},
                 {{"/I"}, ZUPATH_MISSING, 99}},
                false);
}

TEST_P(CommandLine, HelpOptionInAnyPositionEndsTheRun) {
    // Later arguments and the combination rules are not looked at, and ZU.CNF (absent
    // here) is not read.
    EXPECT_RUNS({{{"/?"}, HELP_OUTPUT, 0},
                 {{"-?"}, HELP_OUTPUT, 0},
                 {{"/I", "/M", "/?", "/X"}, HELP_OUTPUT, 0},
                 {{"/X", "/?"}, FRAMED_INVALID("/X"), 99}});
}

TEST_P(CommandLine, ArgumentsThatAreNotOptionsGetTheShortLine) {
    EXPECT_RUNS({{{"U"}, SHORT_INVALID("U"), 99},
                 {{"/U", "memocast.opt"}, SHORT_INVALID("memocast.opt"), 99},
                 {{""}, SHORT_INVALID(""), 99},
                 {{"\\I"}, SHORT_INVALID("\\I"), 99}});
}

TEST_P(CommandLine, UnknownOptionsGetTheFramedLine) {
    EXPECT_RUNS({{{"/X"}, FRAMED_INVALID("/X"), 99},
                 {{"-xyz"}, FRAMED_INVALID("-xyz"), 99},
                 {{"/"}, FRAMED_INVALID("/"), 99},
                 {{"/U", "/B"}, FRAMED_INVALID("/B"), 99},
                 {{"/1"}, FRAMED_INVALID("/1"), 99}});
}

TEST_P(CommandLine, ValuesTooLongToHoldGetTheFramedLineWithTheWholeArgument) {
    const std::string long_name = "/I" + std::string(80, 'N');
    const std::string long_base = "/Mc:\\" + std::string(65, 'B');  // 68 characters of path
    EXPECT_RUNS({{{long_name}, FRAMED_INVALID(long_name), 99},
                 {{long_base, "/aFT"}, FRAMED_INVALID(long_base), 99}});
}

TEST_P(CommandLine, BadNewAccessLevelIsError9) {
    EXPECT_RUNS({{{"/aF!"}, "MEMOCAST: The new access level is not allowed => ! \a\n", 99},
                 {{"/U", "-a*~"}, "MEMOCAST: The new access level is not allowed => ~ \a\n", 99},
                 {{"/aF\x80"}, "MEMOCAST: The new access level is not allowed => \x80 \a\n", 99}});
}

TEST_P(CommandLine, CombinationRulesInTheirOrder) {
    const std::string e10 = COMBINATION_ERROR("/M option requires a Message Base Pathname.");
    const std::string e11 = COMBINATION_ERROR("/M option requires /aFT, ie Access From->To.");
    const std::string e12 = COMBINATION_ERROR("/R option can only have a /I with it.");
    EXPECT_RUNS({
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

INSTANTIATE_TEST_SUITE_P(BothForms, CommandLine, ::testing::Values(ZuForm::DOS, ZuForm::HOST),
                         ZU_FORM_NAME);

}  // namespace
