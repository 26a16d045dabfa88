// The command line called in-process: help, the version, and what bad arguments and
// other refusals print where.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "memotool/in_process.h"

namespace {

// Calls memotool's commands through run_in_process and compares exit status, standard error and
// standard output with literal expectations. The refusals run from a table of argument lists, in
// which status 2 comes with a pointer to help and status 1 with a reason alone. Help is matched by
// fragments for the whole tool and in full for some families. The last test runs no command: it
// walks command_tables() and ties the usage text of a row to the options listed for it.
const std::string general_pointer = "Try 'memotool --help' for more information.\n";

// Used once the family is known, where general_pointer serves before that. pointer("base") gives
// "Try 'memotool base --help' for more information." The newline belongs to the string, because
// the cases compare standard error whole.
std::string pointer(const std::string& family) {
    return "Try 'memotool " + family + " --help' for more information.\n";
}

// A bad argument is told in one line and a pointer on standard error, with nothing on
// standard output; a command that could not be done prints its reason alone.
TEST(CommandFamilies, RefusalsGoToStandardErrorAndBadArgumentsPointToHelp) {
    // Exists but stays empty, so the users commands whose arguments are accepted fail on the
    // missing _USER pair.
    TempDir dir;
    // Never created: a base command that gets as far as opening it ends in status 1. The expected
    // messages join MESSAGE.CTL to this path with a backslash, while those for the user file join
    // with a slash.
    const std::string nobase = dir / "NOBASE";
    const struct {
        // The words after the program's name; the empty list is a call without a command.
        std::vector<std::string> args;
        // 2 where the arguments are refused, 1 where they are accepted but the command cannot be
        // done.
        int status;
        // The whole of standard error, last newline included.
        std::string err;
    } cases[] = {
        {{}, 2, "memotool: no command given\n" + general_pointer},
        {{"USERS"}, 2, "memotool: unknown command USERS\n" + general_pointer},
        {{"help", "nothing"}, 2, "memotool: no help on nothing\n" + general_pointer},
        {{"users"}, 2, "memotool: users needs a command\n" + pointer("users")},
        {{"base", "show", nobase, "000001"}, 2, "memotool: bad message number 000001\n" + pointer("base")},
        {{"base", "show", nobase, "0x1"}, 2, "memotool: bad message number 0x1\n" + pointer("base")},
        {{"base", "list"}, 2, "memotool: base takes list BASE, show BASE NUMBER, check BASE or export BASE\n" + pointer("base")},
        {{"base", "show", nobase}, 2, "memotool: base takes list BASE, show BASE NUMBER, check BASE or export BASE\n" + pointer("base")},
        {{"base", "check", nobase, "1"}, 2, "memotool: base takes list BASE, show BASE NUMBER, check BASE or export BASE\n" + pointer("base")},
        {{"options", "checks"}, 2, "memotool: options takes check or preview\n" + pointer("options")},
        {{"users", "find", dir.path(), "1"}, 2, "memotool: wrong number of arguments for users find\n" + pointer("users")},
        {{"users", "import", dir.path(), "FILE", "--level", "A"}, 2, "memotool: unknown option --level\n" + pointer("users")},
        {{"users", "add", dir.path(), "NAME", "--json"}, 2, "memotool: users add takes no --json\n" + pointer("users")},
        {{"--json", "users", "reorg", dir.path()}, 2, "memotool: users reorg takes no --json\n" + pointer("users")},
        {{"demo"}, 2, "memotool: usage: memotool demo DIR\n" + pointer("demo")},
        {{"--raw", "demo"}, 2, "memotool: usage: memotool demo DIR\n" + pointer("demo")},
        {{"\x1b[2J"}, 2, "memotool: unknown command \\x1b[2J\n" + general_pointer},
        {{"demo", "--json", dir / "DEMO"}, 2, "memotool: demo " + (dir / "DEMO") + " takes no --json\n" + pointer("demo")},
        {{"base", "check", nobase}, 1, "memotool: cannot open " + nobase + "\\MESSAGE.CTL\n"},
        {{"users", "list", dir.path()}, 1,
         "memotool: cannot open " + dir.path() + "/_USER.CTL and " + dir.path() +
             "/_USER.IDX: a file is missing or cannot be opened\n"},
        // The commands that print results take --json.
        {{"--json", "users", "show", dir.path(), "NAME"}, 1,
         "memotool: cannot open " + dir.path() + "/_USER.CTL and " + dir.path() +
             "/_USER.IDX: a file is missing or cannot be opened\n"},
        {{"base", "check", nobase, "--json"}, 1, "memotool: cannot open " + nobase + "\\MESSAGE.CTL\n"},
        {{"users", "check", dir.path(), "--json"}, 1,
         "memotool: cannot open " + dir.path() + "/_USER.CTL and " + dir.path() +
             "/_USER.IDX: a file is missing or cannot be opened\n"},
        {{"--json", "lock", "FILE"}, 1, "memotool: cannot open FILE for reading and writing\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_in_process(c.args);
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        // Equality also pins how a control byte is told: the argument made of the byte 0x1b and
        // "[2J" must come back with that byte spelled as the four characters \x1b, so the message
        // does not send the sequence on to the terminal.
        EXPECT_EQ(r.err, c.err);
        // Holds for the --json cases too: a refusal stays plain text on standard error and puts no
        // object on standard output.
        EXPECT_EQ(r.out, "");
    }
}

// Help is a result: standard output and status 0, for the whole tool or one family,
// however it is asked for.
TEST(CommandFamilies, HelpAndVersionGoToStandardOutput) {
    // The type is spelled out because nested braces alone give the compiler nothing to deduce. The
    // range-for keeps this temporary alive until the loop ends, so args stays valid.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}}) {
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        // Fragments from several families and the exit status notes: the general help has to
        // gather them all, while its full wording stays free to change.
        for (const char* part : {"usage: memotool FAMILY", "memotool users create DIR", "memotool base list BASE",
                                 "memotool demo DIR", "memotool lock --test PATH", "Exit status: 0 done"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    // In the last form --help follows a command that still lacks its NAME: the request for help
    // wins over the count of arguments.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"users", "--help"}, {"users", "-h"}, {"help", "users"}, {"users", "add", "DIR", "--help"}}) {
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 0);
        // rfind with a start of 0 can match at the very beginning alone, so this is a test for a
        // prefix: it gives 0 or npos.
        EXPECT_EQ(r.out.rfind("usage: memotool users create DIR\n", 0), 0u) << r.out;
        // One family's help leaves out the others; base stands for them here.
        EXPECT_EQ(r.out.find("memotool base"), std::string::npos);
    }
    // The families whose usage has lines that go on, notes and a command in two forms.
    const struct {
        const char* family;
        const char* usage;
    } usages[] = {
        {"users",
         "usage: memotool users create DIR\n"
         "       memotool users add DIR NAME [--level C] [--caller-no N] [--upload-k N]\n"
         "                [--upload-files N] [--download-k N] [--download-files N]\n"
         "                [--banned] [--deleted] [--append]\n"
         "       memotool users set DIR NAME [--level C] [--caller-no N] [--upload-k N]\n"
         "                [--upload-files N] [--download-k N] [--download-files N]\n"
         "                [--banned | --not-banned]\n"
         "       memotool users show DIR NAME\n"
         "       memotool users find DIR HASH CALLER_NO\n"
         "       memotool users delete DIR NAME\n"
         "       memotool users undelete DIR NAME\n"
         "       memotool users reorg DIR\n"
         "       memotool users list DIR [--long]   (a table; --long: show's blocks)\n"
         "       memotool users check DIR\n"
         "       memotool users import DIR FILE [--append] [--trim] [--transliterate]\n"
         "                [--rejects FILE] [--dry-run]   (FILE: CSV, a header of\n"
         "                add's long options without their dashes, then one user a line;\n"
         "                - for standard input)\n"
         "       memotool users export DIR   (the CSV that import reads, every record)\n"
         "         (every users command takes --file NAME for a pair other than _USER)\n"},
        {"options",
         "usage: memotool options check [OPTFILE] [--caller [--access C]] [--swap] [--no-lookup]\n"
         "                [--keep-placeholders]\n"
         "       memotool options preview [OPTFILE] (the same options)\n"
         "         (OPTFILE as memocast's /I, MEMOCAST.OPT when left out, or a path of its own;\n"
         "         the flags stand for /U, /A, /R, /N and /F; the host is ZUPATH's)\n"},
        {"lock",
         "usage: memotool lock PATH [--hold SECONDS] [--range OFFSET:LENGTH]\n"
         "       memotool lock --test PATH\n"},
        {"demo", "usage: memotool demo DIR\n"},
    };
    // Compared byte for byte, so a change to an option, a note or the wrapping of a usage line
    // must be made in the table above as well.
    for (const auto& u : usages) EXPECT_EQ(run_in_process({u.family, "--help"}).out, u.usage);
    RunResult version = run_in_process({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // What follows the parenthesis depends on the commit that was built, so the comparison stops
    // before it.
    EXPECT_EQ(version.out.rfind("memotool 4.0 (commit ", 0), 0u) << version.out;
}

// The usage shows a command's options among its arguments; the row's options, which
// the dispatch and the completion read, must hold each of them.
TEST(CommandFamilies, EveryOptionTheUsageShowsIsInItsRowsOptions) {
    // Takes two dashes and the lower-case letters and dashes after them: "[--caller-no N]" yields
    // "--caller-no", ending at the space. An option with a digit or a capital would be cut short
    // there, and the pattern would have to grow with it.
    static const std::regex option("--[a-z-]+");
    for (const CommandTable& table : command_tables()) {
        for (const CommandShape& row : table.rows) {
            // A named string, because the regex iterators below point into it and would dangle if
            // it were a temporary.
            const std::string arguments(row.arguments);
            // The default-made end is the iterator that means no more matches, so a row that shows
            // no option passes without a check. An option may be listed by its row or by the whole
            // family's table; either is enough.
            for (std::sregex_iterator at(arguments.begin(), arguments.end(), option), end; at != end; ++at)
                EXPECT_TRUE(lists_word(row.options, at->str()) || lists_word(table.options, at->str()))
                    << table.family << " " << row.name << ": " << at->str();
        }
    }
}

}  // namespace
