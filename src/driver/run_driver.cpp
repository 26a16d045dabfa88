#include <cstdio>
#include <cstdlib>

#include "driver/host_paths.h"
#include "driver/run_options.h"
#include "driver/share_locks.h"
#include "platform/dos_console.h"
#include "posting/caller_message_scan.h"
#include "posting/message_details.h"
#include "users/find_user.h"

int MAIN(int argc, char** argv) {
    for (std::string* field : {&ABOUT, &TEMP_ABOUT, &TO, &FROM, &SEC, &NET}) field->clear();
    OWNERSHIP();
    if (argc < 2 || argv[1][0] == '?') {
        HELP();
        END_RUN(0);
    }
    IS_SHARE_LOADED();

    DEFAULT_LOG_PATH.clear();
    // The host's directory is needed before the options are even looked at.
    const char* zupath = std::getenv("ZUPATH");
    if (zupath == nullptr) {
        std::printf("MEMOCAST: Cannot find ZUPATH.  Use SET ZUPATH= command. %c \n\n", 7);
        END_RUN(99);
    }
    ZUPATH = zupath;
    PROCESS_PATHNAME(ZUPATH);
    REQUIRE_PATH_FITS(ZUPATH, "ZUPATH");

    PROCESS_COMMAND_LINE(argc, argv);
    DERIVE_HOST_PATHS();

    if (GOT_SLASH_U == 1) {
        READ_CURRENT_CALLER();
        if (GOT_SLASH_N == 0) {
            FIND_USER(0);
            CHECK_CALLER_LEVEL(LEVEL_MATCH, WORK_CHAR);
            if (!PARMM.empty()) TO_BE_CHECKED_MESSAGE_BASE();
        }
    }

    CHECK_FOR_CONTROL_FILE();
    return 0;
}

void CHECK_CALLER_LEVEL(int16_t level_match, char work_char) {
    if (level_match != 0) return;
    if (PARMM.empty()) {
        std::printf("%s %s %c, %s %s.%s  \n", "MEMOCAST:", AL_W1, work_char, AL_W2, PARMA.c_str(), AL_W3);
        END_RUN(3);
    }
    std::printf("%s %s %c, %s %s \n", "MEMOCAST:", AL_W1, work_char, AL_W2, PARMA.c_str());
    END_RUN(99);
}
