// memotool: the sysop's companion to memocast. Each family of commands lives in a
// file of its own; this entry picks the family by the first argument and prints the
// usage summary when a family reports bad arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "memotool/base_commands.h"
#include "memotool/demo_command.h"
#include "memotool/users_commands.h"
#include "platform/dos_console.h"

namespace {

constexpr int BAD_ARGUMENTS = 2;

struct COMMAND_FAMILY {
    const char* NAME;
    int (*RUN)(const std::vector<std::string>& words);
};

const COMMAND_FAMILY FAMILIES[] = {
    {"users", RUN_USERS_COMMAND},
    {"base", RUN_BASE_COMMAND},
    {"demo", RUN_DEMO_COMMAND},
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
    "         (every users command takes --file NAME for a pair other than _USER)\n"
    "       memotool base list BASE\n"
    "       memotool base show BASE NUMBER\n"
    "       memotool base check BASE\n"
    "       memotool demo DIR\n";

}  // namespace

int main(int argc, char** argv) {
    START_RUN();
    int status = BAD_ARGUMENTS;
    if (argc >= 2) {
        const COMMAND_FAMILY* family = nullptr;
        for (const COMMAND_FAMILY& f : FAMILIES) {
            if (std::strcmp(argv[1], f.NAME) == 0) family = &f;
        }
        if (family != nullptr) {
            status = family->RUN(std::vector<std::string>(argv + 2, argv + argc));
        } else {
            std::printf("memotool: unknown command %s\n", argv[1]);
        }
    }
    if (status == BAD_ARGUMENTS) std::fputs(USAGE, stdout);
    std::fflush(stdout);
    return status;
}
