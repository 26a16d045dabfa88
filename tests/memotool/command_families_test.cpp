// The command line called in-process: which families take bad arguments, and the
// usage summary that follows their line, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "memotool/in_process.h"

namespace {

const char USAGE[] =
    "usage: memotool users create DIR\n"
    "       memotool users add DIR NAME [--level C] [--caller-no N] [--upload-k N]\n"
    "                [--upload-files N] [--download-k N] [--download-files N]\n"
    "                [--banned] [--deleted] [--append]\n"
    "       memotool users show DIR NAME\n"
    "       memotool users find DIR HASH CALLER_NO\n"
    "       memotool users delete DIR NAME\n"
    "       memotool users undelete DIR NAME\n"
    "       memotool users reorg DIR\n"
    "       memotool users list DIR\n"
    "       memotool users check DIR\n"
    "       memotool users import DIR FILE   (FILE: CSV, a header of add's long options\n"
    "                without their dashes, then one user a line; - for standard input)\n"
    "         (every users command takes --file NAME for a pair other than _USER)\n"
    "       memotool base list BASE\n"
    "       memotool base show BASE NUMBER\n"
    "       memotool base check BASE\n"
    "       memotool demo DIR\n"
    "       memotool lock PATH [--hold SECONDS] [--range OFFSET:LENGTH]\n"
    "       memotool lock --test PATH\n";

TEST(CommandFamilies, BadArgumentsGiveTheirLineThenTheUsageAndOtherRefusalsDoNot) {
    TempDir dir;
    const std::string nobase = dir / "NOBASE";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{}, 2, USAGE},
        {{"USERS"}, 2, "memotool: unknown command USERS\n" + std::string(USAGE)},
        {{"users"}, 2, "memotool: users needs a command\n" + std::string(USAGE)},
        {{"base", "show", nobase, "000001"}, 2, "memotool: bad message number 000001\n" + std::string(USAGE)},
        {{"base", "show", nobase, "0x1"}, 2, "memotool: bad message number 0x1\n" + std::string(USAGE)},
        {{"base", "list"}, 2, "memotool: base takes list BASE, show BASE NUMBER or check BASE\n" + std::string(USAGE)},
        {{"demo"}, 2, "memotool: usage: memotool demo DIR\n" + std::string(USAGE)},
        {{"base", "check", nobase}, 1, "memotool: cannot open " + nobase + "\\MESSAGE.CTL\n"},
        {{"users", "list", dir.path()}, 1,
         "memotool: cannot open " + dir.path() + "/_USER.CTL and " + dir.path() +
             "/_USER.IDX: a file is missing or cannot be opened\n"},
    };
    for (const auto& c : cases) {
        RunResult r = RUN_IN_PROCESS(c.args);
        EXPECT_EQ(r.exit_code, c.status) << r.out;
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
