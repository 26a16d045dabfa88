// The command line called in-process: help, the version, and what bad arguments and
// other refusals print where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "memotool/in_process.h"

namespace {

const std::string general_pointer = "Try 'memotool --help' for more information.\n";

std::string pointer(const std::string& family) {
    return "Try 'memotool " + family + " --help' for more information.\n";
}

// A bad argument is told in one line and a pointer on standard error, with nothing on
// standard output; a command that could not be done prints its reason alone.
TEST(CommandFamilies, RefusalsGoToStandardErrorAndBadArgumentsPointToHelp) {
    TempDir dir;
    const std::string nobase = dir / "NOBASE";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{}, 2, "memotool: no command given\n" + general_pointer},
        {{"USERS"}, 2, "memotool: unknown command USERS\n" + general_pointer},
        {{"help", "nothing"}, 2, "memotool: no help on nothing\n" + general_pointer},
        {{"users"}, 2, "memotool: users needs a command\n" + pointer("users")},
        {{"base", "show", nobase, "000001"}, 2, "memotool: bad message number 000001\n" + pointer("base")},
        {{"base", "show", nobase, "0x1"}, 2, "memotool: bad message number 0x1\n" + pointer("base")},
        {{"base", "list"}, 2, "memotool: base takes list BASE, show BASE NUMBER, check BASE or export BASE\n" + pointer("base")},
        {{"demo"}, 2, "memotool: usage: memotool demo DIR\n" + pointer("demo")},
        {{"--raw", "demo"}, 2, "memotool: usage: memotool demo DIR\n" + pointer("demo")},
        {{"\x1b[2J"}, 2, "memotool: unknown command \\x1b[2J\n" + general_pointer},
        {{"demo", "--json", dir / "DEMO"}, 2, "memotool: demo " + (dir / "DEMO") + " takes no --json\n" + pointer("demo")},
        {{"base", "check", nobase}, 1, "memotool: cannot open " + nobase + "\\MESSAGE.CTL\n"},
        {{"users", "list", dir.path()}, 1,
         "memotool: cannot open " + dir.path() + "/_USER.CTL and " + dir.path() +
             "/_USER.IDX: a file is missing or cannot be opened\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_in_process(c.args);
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Help is a result: standard output and status 0, for the whole tool or one family,
// however it is asked for.
TEST(CommandFamilies, HelpAndVersionGoToStandardOutput) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}}) {
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        for (const char* part : {"usage: memotool FAMILY", "memotool users create DIR", "memotool base list BASE",
                                 "memotool demo DIR", "memotool lock --test PATH", "Exit status: 0 done"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"users", "--help"}, {"users", "-h"}, {"help", "users"}, {"users", "add", "DIR", "--help"}}) {
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.rfind("usage: memotool users create DIR\n", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("memotool base"), std::string::npos);
    }
    RunResult version = run_in_process({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("memotool 4.0 (commit ", 0), 0u) << version.out;
}

}  // namespace
