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

struct COMMAND_FAMILY {
    const char* NAME;
    int (*RUN)(const TOOL_RUN& tool, const std::vector<std::string>& words);
    const char* USAGE;
};

const COMMAND_FAMILY FAMILIES[] = {
    {"users", RUN_USERS_COMMAND,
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
    {"base", RUN_BASE_COMMAND,
     "usage: memotool base list BASE\n"
     "       memotool base show BASE NUMBER\n"
     "       memotool base check BASE\n"
     "       memotool base export BASE   (every message and its text, as JSON Lines)\n"},
    {"options", RUN_OPTIONS_COMMAND,
     "usage: memotool options check [OPTFILE] [--caller [--access C]] [--swap] [--no-lookup]\n"
     "                [--keep-placeholders]\n"
     "       memotool options preview [OPTFILE] (the same options)\n"
     "         (OPTFILE as memocast's /I, MEMOCAST.OPT when left out, or a path of its own;\n"
     "         the flags stand for /U, /A, /R, /N and /F; the host is ZUPATH's)\n"},
    {"demo", RUN_DEMO_COMMAND, "usage: memotool demo DIR\n"},
    {"lock", RUN_LOCK_COMMAND,
     "usage: memotool lock PATH [--hold SECONDS] [--range OFFSET:LENGTH]\n"
     "       memotool lock --test PATH\n"},
};

// The commands that give their results as JSON Lines with --json.
const char* const JSON_COMMANDS[] = {"users list", "users show", "base list", "base show", "base check",
                                     "base export"};

const char GENERAL_HELP[] =
    "memotool: the sysop's workbench beside memocast: the user file, the message bases,\n"
    "a demo host and the locks that the board's programs share.\n"
    "\n"
    "usage: memotool FAMILY COMMAND ARGUMENTS...   (memotool FAMILY --help for one family)\n"
    "       memotool --help | --version\n"
    "\n";

const char GENERAL_FLAGS[] =
    "\n"
    "Every command takes --raw: names and texts are stored and shown as the bytes they\n"
    "are, instead of being converted between the terminal's character set and code\n"
    "page 437, the host's. The commands that list or show also take --json: one JSON\n"
    "object a line.\n"
    "\n"
    "Exit status: 0 done (for the checks: sound), 1 not done or problems found (the\n"
    "reason is on standard error), 2 bad arguments.\n";

bool IS_HELP(const std::string& word) { return word == "-h" || word == "--help"; }

const COMMAND_FAMILY* FAMILY_NAMED(const std::string& name) {
    for (const COMMAND_FAMILY& family : FAMILIES)
        if (name == family.NAME) return &family;
    return nullptr;
}

int HELP(const COMMAND_FAMILY* family) {
    if (family != nullptr) {
        std::fputs(family->USAGE, stdout);
        return DONE;
    }
    std::fputs(GENERAL_HELP, stdout);
    for (const COMMAND_FAMILY& each : FAMILIES) std::fputs(each.USAGE, stdout);
    std::fputs(GENERAL_FLAGS, stdout);
    return DONE;
}

int VERSION() {
    std::printf("memotool %s (commit %s)\n", MEMOCAST_VERSION, MEMOCAST_COMMIT);
    return DONE;
}

// After bad arguments: where the usage is.
int POINT_TO_HELP(const COMMAND_FAMILY* family) {
    std::string help = family != nullptr ? std::string("memotool ") + family->NAME + " --help" : "memotool --help";
    std::fprintf(stderr, "Try '%s' for more information.\n", help.c_str());
    return BAD_ARGUMENTS;
}

// The family's command; with --help among its words, the family's usage instead.
int RUN_FAMILY(const COMMAND_FAMILY& family, const std::vector<std::string>& words, const TOOL_RUN& tool) {
    if (std::any_of(words.begin(), words.end(), IS_HELP)) return HELP(&family);
    if (tool.JSON) {
        std::string command = std::string(family.NAME) + " " + (words.empty() ? "" : words[0]);
        if (std::find(std::begin(JSON_COMMANDS), std::end(JSON_COMMANDS), command) == std::end(JSON_COMMANDS))
            return BAD(command + " takes no --json");
    }
    return family.RUN(tool, words);
}

// ARGS without the flags that every command reads, which go into TOOL.
std::vector<std::string> TAKE_TOOL_FLAGS(const std::vector<std::string>& args, TOOL_RUN& tool) {
    std::vector<std::string> rest;
    for (const std::string& word : args) {
        if (word == "--raw") tool.RAW = true;
        else if (word == "--json") tool.JSON = true;
        else rest.push_back(word);
    }
    return rest;
}

}  // namespace

int RUN_MEMOTOOL(const std::vector<std::string>& args) { return RUN_MEMOTOOL(args, DOS_LOCALE_CHARSET()); }

int RUN_MEMOTOOL(const std::vector<std::string>& all_args, const std::string& charset) {
    TOOL_RUN tool(charset);
    const std::vector<std::string> args = TAKE_TOOL_FLAGS(all_args, tool);
    if (args.empty()) {
        BAD("no command given");
        return POINT_TO_HELP(nullptr);
    }
    if (IS_HELP(args[0]) || args[0] == "help") {
        if (args.size() < 2) return HELP(nullptr);
        const COMMAND_FAMILY* family = FAMILY_NAMED(args[1]);
        if (family != nullptr) return HELP(family);
        BAD("no help on " + SHOWN_TEXT(args[1]));
        return POINT_TO_HELP(nullptr);
    }
    if (args[0] == "--version") return VERSION();
    const COMMAND_FAMILY* family = FAMILY_NAMED(args[0]);
    if (family == nullptr) {
        BAD("unknown command " + SHOWN_TEXT(args[0]));
        return POINT_TO_HELP(nullptr);
    }
    int status = RUN_FAMILY(*family, {args.begin() + 1, args.end()}, tool);
    return status == BAD_ARGUMENTS ? POINT_TO_HELP(family) : status;
}
