// memocast: the run, and the one place where it ends.
#include <cstdio>

#include "driver/run_driver.h"
#include "platform/dos_console.h"
#include "run/run_end.h"

int main(int argc, char** argv) {
    start_run();
    RunContext run;
    int code;
    try {
        code = MAIN(run, argc, argv);
    } catch (const RunEnd& end) {
        code = end.code;
    }
    std::fflush(stdout);
    return code;
}
