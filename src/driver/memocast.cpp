// memocast: the run, and the one place where it ends.
#include <cstdio>

#include "driver/run_driver.h"
#include "platform/dos_console.h"
#include "run/run_end.h"

int main(int argc, char** argv) {
    // Without its standard streams a run could not say what it did: a refusal
    // before anything is written.
    if (!start_run()) return 99;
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
