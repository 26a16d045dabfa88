#include "memotool/command_families.h"

#include <cstdio>

#include "memotool/base_commands.h"
#include "memotool/command_status.h"
#include "memotool/demo_command.h"
#include "memotool/lock_command.h"
#include "memotool/users_commands.h"

namespace {

struct COMMAND_FAMILY {
    const char* NAME;
    int (*RUN)(const std::vector<std::string>& words);
};

const COMMAND_FAMILY FAMILIES[] = {
    {"users", RUN_USERS_COMMAND},
    {"base", RUN_BASE_COMMAND},
    {"demo", RUN_DEMO_COMMAND},
    {"lock", RUN_LOCK_COMMAND},
};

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

// The status of the family's command, or of bad arguments when ARGS name none.
int RUN_FAMILY(const std::vector<std::string>& args) {
    if (args.empty()) return BAD_ARGUMENTS;
    for (const COMMAND_FAMILY& family : FAMILIES) {
        if (args[0] == family.NAME) return family.RUN({args.begin() + 1, args.end()});
    }
    return BAD("unknown command " + args[0]);
}

}  // namespace

int RUN_MEMOTOOL(const std::vector<std::string>& args) {
    int status = RUN_FAMILY(args);
    if (status == BAD_ARGUMENTS) std::fputs(USAGE, stdout);
    return status;
}
