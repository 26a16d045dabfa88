#include "driver/run_driver.h"

#include <cstdio>
#include <cstdlib>

#include "driver/host_paths.h"
#include "host/share_locks.h"
#include "posting/caller_message_scan.h"
#include "posting/option_file.h"
#include "run/run_end.h"
#include "users/find_user.h"

int MAIN(RUN_CONTEXT& run, int argc, char** argv) {
    OWNERSHIP();
    if (argc < 2 || argv[1][0] == '?') {
        HELP();
        END_RUN(0);
    }
    run.DOSSHARE = IS_SHARE_LOADED();

    // The host's directory is needed before the options are even looked at.
    const char* zupath = std::getenv("ZUPATH");
    if (zupath == nullptr) {
        std::printf("MEMOCAST: Cannot find ZUPATH.  Use SET ZUPATH= command. %c \n\n", 7);
        END_RUN(99);
    }
    run.paths.ZUPATH = zupath;
    PROCESS_PATHNAME(run.paths.ZUPATH);
    REQUIRE_PATH_FITS(run.paths.ZUPATH, "ZUPATH");

    PROCESS_COMMAND_LINE(run.options, argc, argv);
    DERIVE_HOST_PATHS(run.paths);

    if (run.options.GOT_SLASH_U == 1) {
        READ_CURRENT_CALLER(run.paths, run.caller);
        if (run.options.GOT_SLASH_N == 0) {
            FIND_USER(run, 0);
            CHECK_CALLER_LEVEL(run.options, run.lookup);
            if (!run.options.PARMM.empty()) return TO_BE_CHECKED_MESSAGE_BASE(run);
        }
    }

    return CHECK_FOR_CONTROL_FILE(run);
}
