// memotool: the sysop's companion to memocast. The commands live in the mc_memotool
// library, so that tests call them in-process; this entry only sets the run up.
#include <cstdio>
#include <string>
#include <vector>

#include "memotool/command_families.h"
#include "platform/dos_console.h"

int main(int argc, char** argv) {
    if (!start_run()) return 1;
    int status = run_memotool(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    return status;
}
