/*
 * Takes the arguments of one memotool run down to a single family's function and turns the outcome
 * into an exit status. run_memotool first moves the shared flags into a ToolRun, then answers help
 * and version itself, and otherwise looks up the family and hands it the remaining words through
 * run_family. The families array drives the dispatch as well as the help, both through the tables
 * that the families return. For bad arguments the reason is printed first, and point_to_help then
 * adds where to find the usage.
 */
#include "memotool/command_families.h"

#include <algorithm>
#include <cstdio>

#include "build_version.h"
#include "memotool/base_commands.h"
#include "memotool/command_status.h"
#include "memotool/demo_command.h"
#include "memotool/lock_command.h"
#include "memotool/options_commands.h"
#include "memotool/post_command.h"
#include "memotool/shown_text.h"
#include "memotool/tool_run.h"
#include "memotool/users_commands.h"

namespace {

struct CommandFamily {
    WordsCommand run;
    CommandTable (*table)();
};

// A row added here reaches the dispatch, the general help and command_tables without further
// changes in this code.
const CommandFamily families[] = {
    {run_users_command, users_table}, {run_base_command, base_table}, {run_options_command, options_table},
    {run_demo_command, demo_table},   {run_lock_command, lock_table},
    {run_post_command, post_table},
};

const char general_help[] =
    "memotool: the sysop's workbench beside memocast: the user file, the message bases,\n"
    "a demo host, the locks that the board's programs share, and posting from scripts.\n"
    "\n"
    "usage: memotool FAMILY COMMAND ARGUMENTS...   (memotool FAMILY --help for one family)\n"
    "       memotool --help | --version\n"
    "\n";

const char general_flags[] =
    "\n"
    "Every command takes --raw: names and texts are stored and shown as the bytes they\n"
    "are, instead of being converted between the terminal's character set and code\n"
    "page 437, the host's. The commands that print results (they list, show, find,\n"
    "check, export, preview or probe a lock) also take --json: one JSON object a line.\n"
    "\n"
    "Exit status: 0 done (for the checks: sound), 1 not done or problems found (the\n"
    "reason is on standard error), 2 bad arguments.\n";

bool is_help(const std::string& word) { return word == "-h" || word == "--help"; }

const CommandFamily* family_named(const std::string& name) {
    // The result points into the static array, so it stays valid for the whole run.
    for (const CommandFamily& family : families)
        if (name == family.table().family) return &family;
    return nullptr;
}

int print_help(const CommandFamily* family) {
    if (family != nullptr) {
        std::fputs(usage_text(family->table()).c_str(), stdout);
        return done;
    }
    std::fputs(general_help, stdout);
    for (const CommandTable& table : command_tables()) std::fputs(usage_text(table).c_str(), stdout);
    std::fputs(general_flags, stdout);
    return done;
}

int version() {
    std::printf("memotool %s (commit %s)\n", memocast_version, memocast_commit);
    return done;
}

// After bad arguments: where the usage is.
int point_to_help(const CommandFamily* family) {
    std::string help =
        family != nullptr ? "memotool " + std::string(family->table().family) + " --help" : "memotool --help";
    std::fprintf(stderr, "Try '%s' for more information.\n", help.c_str());
    return bad_arguments;
}

// Whether the command that WORDS name takes --json: its row's options say. A family
// of one command has rows without a name.
bool takes_json(const CommandTable& table, const std::vector<std::string>& words) {
    return std::any_of(table.rows.begin(), table.rows.end(), [&](const CommandShape& row) {
        // A row without a name matches whatever the words are, even none; a named row needs
        // words[0], which is read only when it exists.
        bool named = row.name.empty() || (!words.empty() && row.name == words[0]);
        return named && lists_word(row.options, "--json");
    });
}

// The family's command; with --help among its words, the family's usage instead.
int run_family(const CommandFamily& family, const std::vector<std::string>& words, const ToolRun& tool) {
    // A help word counts at any position, even where it would be an option's value, and nothing of
    // the command runs then.
    if (std::any_of(words.begin(), words.end(), is_help)) return print_help(&family);
    const CommandTable table = family.table();
    // Refused before the command starts. In a family of named rows, a mistyped command together
    // with --json also ends here, since no row matches it; without --json the family's own
    // function gets it.
    if (tool.json && !takes_json(table, words))
        return bad(std::string(table.family) + " " + (words.empty() ? "" : words[0]) + " takes no --json");
    return family.run(tool, words);
}

// ARGS without the flags that every command reads, which go into TOOL.
std::vector<std::string> take_tool_flags(const std::vector<std::string>& args, ToolRun& tool) {
    // The flags are taken out wherever they stand, so "--json base list" and "base list --json"
    // run alike. An argument spelled exactly --raw or --json therefore cannot reach a command as
    // text.
    std::vector<std::string> rest;
    for (const std::string& word : args) {
        if (word == "--raw") tool.raw = true;
        else if (word == "--json") tool.json = true;
        else rest.push_back(word);
    }
    return rest;
}

}  // namespace

std::vector<CommandTable> command_tables() {
    std::vector<CommandTable> tables;
    for (const CommandFamily& family : families) tables.push_back(family.table());
    return tables;
}

int run_memotool(const std::vector<std::string>& args) { return run_memotool(args, dos_locale_charset()); }

int run_memotool(const std::vector<std::string>& all_args, const std::string& charset) {
    ToolRun tool(charset);
    const std::vector<std::string> args = take_tool_flags(all_args, tool);
    // Tested after the flags are gone, so --raw alone also counts as no command; the reads of
    // args[0] below rely on this return.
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
    // Only the family's name is dropped: "base list DIR" passes on "list" and "DIR", and a family
    // typed alone gets an empty list.
    int status = run_family(*family, {args.begin() + 1, args.end()}, tool);
    // Bad arguments gain the help line whether run_family or the command itself refused them;
    // other statuses pass unchanged.
    return status == bad_arguments ? point_to_help(family) : status;
}
