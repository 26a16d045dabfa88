#include "memotool/command_families.h"

#include <algorithm>
#include <cstdio>

#include "build_version.h"
#include "memotool/base_commands.h"
#include "memotool/command_status.h"
#include "memotool/demo_command.h"
#include "memotool/lock_command.h"
#include "memotool/options_commands.h"
#include "memotool/shown_text.h"
#include "memotool/tool_run.h"
#include "memotool/users_commands.h"

namespace {

struct CommandFamily {
    const char* name;
    int (*run)(const ToolRun& tool, const std::vector<std::string>& words);
    const char* usage;
};

const CommandFamily families[] = {
    {"users", run_users_command,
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
     "       memotool users list DIR\n"
     "       memotool users check DIR\n"
     "       memotool users import DIR FILE [--append]   (FILE: CSV, a header of add's\n"
     "                long options without their dashes, then one user a line; - for\n"
     "                standard input)\n"
     "       memotool users export DIR   (the CSV that import reads, every record)\n"
     "         (every users command takes --file NAME for a pair other than _USER)\n"},
    {"base", run_base_command,
     "usage: memotool base list BASE\n"
     "       memotool base show BASE NUMBER\n"
     "       memotool base check BASE\n"
     "       memotool base export BASE   (every message and its text, as JSON Lines)\n"},
    {"options", run_options_command,
     "usage: memotool options check [OPTFILE] [--caller [--access C]] [--swap] [--no-lookup]\n"
     "                [--keep-placeholders]\n"
     "       memotool options preview [OPTFILE] (the same options)\n"
     "         (OPTFILE as memocast's /I, MEMOCAST.OPT when left out, or a path of its own;\n"
     "         the flags stand for /U, /A, /R, /N and /F; the host is ZUPATH's)\n"},
    {"demo", run_demo_command, "usage: memotool demo DIR\n"},
    {"lock", run_lock_command,
     "usage: memotool lock PATH [--hold SECONDS] [--range OFFSET:LENGTH]\n"
     "       memotool lock --test PATH\n"},
};

// The commands that give their results as JSON Lines with --json.
const char* const json_commands[] = {"users list", "users show", "base list", "base show", "base check",
                                     "base export"};

const char general_help[] =
    "memotool: the sysop's workbench beside memocast: the user file, the message bases,\n"
    "a demo host and the locks that the board's programs share.\n"
    "\n"
    "usage: memotool FAMILY COMMAND ARGUMENTS...   (memotool FAMILY --help for one family)\n"
    "       memotool --help | --version\n"
    "\n";

const char general_flags[] =
    "\n"
    "Every command takes --raw: names and texts are stored and shown as the bytes they\n"
    "are, instead of being converted between the terminal's character set and code\n"
    "page 437, the host's. The commands that list or show also take --json: one JSON\n"
    "object a line.\n"
    "\n"
    "Exit status: 0 done (for the checks: sound), 1 not done or problems found (the\n"
    "reason is on standard error), 2 bad arguments.\n";

bool is_help(const std::string& word) { return word == "-h" || word == "--help"; }

const CommandFamily* family_named(const std::string& name) {
    for (const CommandFamily& family : families)
        if (name == family.name) return &family;
    return nullptr;
}

int print_help(const CommandFamily* family) {
    if (family != nullptr) {
        std::fputs(family->usage, stdout);
        return done;
    }
    std::fputs(general_help, stdout);
    for (const CommandFamily& each : families) std::fputs(each.usage, stdout);
    std::fputs(general_flags, stdout);
    return done;
}

int version() {
    std::printf("memotool %s (commit %s)\n", memocast_version, memocast_commit);
    return done;
}

// After bad arguments: where the usage is.
int point_to_help(const CommandFamily* family) {
    std::string help = family != nullptr ? std::string("memotool ") + family->name + " --help" : "memotool --help";
    std::fprintf(stderr, "Try '%s' for more information.\n", help.c_str());
    return bad_arguments;
}

// The family's command; with --help among its words, the family's usage instead.
int run_family(const CommandFamily& family, const std::vector<std::string>& words, const ToolRun& tool) {
    if (std::any_of(words.begin(), words.end(), is_help)) return print_help(&family);
    if (tool.json) {
        std::string command = std::string(family.name) + " " + (words.empty() ? "" : words[0]);
        if (std::find(std::begin(json_commands), std::end(json_commands), command) == std::end(json_commands))
            return bad(command + " takes no --json");
    }
    return family.run(tool, words);
}

// ARGS without the flags that every command reads, which go into TOOL.
std::vector<std::string> take_tool_flags(const std::vector<std::string>& args, ToolRun& tool) {
    std::vector<std::string> rest;
    for (const std::string& word : args) {
        if (word == "--raw") tool.raw = true;
        else if (word == "--json") tool.json = true;
        else rest.push_back(word);
    }
    return rest;
}

}  // namespace

int run_memotool(const std::vector<std::string>& args) { return run_memotool(args, dos_locale_charset()); }

int run_memotool(const std::vector<std::string>& all_args, const std::string& charset) {
    ToolRun tool(charset);
    const std::vector<std::string> args = take_tool_flags(all_args, tool);
    if (args.empty()) {
        bad("no command given");
        return point_to_help(nullptr);
    }
    if (is_help(args[0]) || args[0] == "help") {
        if (args.size() < 2) return print_help(nullptr);
        const CommandFamily* family = family_named(args[1]);
        if (family != nullptr) return print_help(family);
        bad("no help on " + shown_text(args[1]));
        return point_to_help(nullptr);
    }
    if (args[0] == "--version") return version();
    const CommandFamily* family = family_named(args[0]);
    if (family == nullptr) {
        bad("unknown command " + shown_text(args[0]));
        return point_to_help(nullptr);
    }
    int status = run_family(*family, {args.begin() + 1, args.end()}, tool);
    return status == bad_arguments ? point_to_help(family) : status;
}
