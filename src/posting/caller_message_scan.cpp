#include "posting/caller_message_scan.h"

#include <cstdio>

#include "driver/error_reports.h"
#include "driver/host_paths.h"
#include "driver/run_options.h"
#include "driver/share_locks.h"
#include "platform/dos_console.h"
#include "platform/dos_file.h"
#include "posting/control_record_append.h"
#include "posting/message_record.h"
#include "users/find_user.h"

int16_t LEFT_MESSAGE = 0;

namespace {

// True when a whole record of the control file was sent by the caller; a partial
// record at the end of a damaged file is not read.
bool FIND_CALLERS_MESSAGE(int handle) {
    int64_t length = DOS_FILE_LENGTH(handle);
    if (length < 0 || DOS_SEEK(handle, 0, DOS_FROM_START) != 0) return false;
    for (int64_t records = length / MSG_RECORD_SIZE; records > 0; --records) {
        if (DOS_READ(handle, MSG_REC, MSG_RECORD_SIZE) != MSG_RECORD_SIZE) return false;
        if (TEXT_FIELD_EQUALS(MSG_REC + MSG_SENDER, MSG_NAME_SIZE, TOTNAME)) return true;
    }
    return false;
}

}  // namespace

void TO_BE_CHECKED_MESSAGE_BASE() {
    if (GOT_SLASH_N) return;
    ZUMAIL = CONTROL_FILE_NAME(PARMM);
    FH = DOS_OPEN(ZUMAIL, DOS_READ_WRITE);
    if (FH < 0) {
        PRINT_ERRORS(1, ZUMAIL);
        END_RUN(99);
    }
    if (LOCKFILE(FH, 0, WHOLE_FILE, ZUMAIL) != 0) {
        DOS_CLOSE(FH);
        END_RUN(99);
    }
    if (FIND_CALLERS_MESSAGE(FH)) {
        LEFT_MESSAGE = 1;
        FIND_USER(0);
        // Another program may have changed the caller's level since the first lookup;
        // then nothing was changed, and the run says so as for a first mismatch.
        if (LEVEL_MATCH == 0) {
            UNLOCKFILE(FH, 0, WHOLE_FILE, ZUMAIL);
            DOS_CLOSE(FH);
            CHECK_CALLER_LEVEL(LEVEL_MATCH, WORK_CHAR);
        }
        std::printf("%s Message found in %s.  Access changed from %s to %s.\n", "MEMOCAST:",
                    PARMM.c_str(), PARMA.c_str(), PARMAN.c_str());
    }
    if (UNLOCKFILE(FH, 0, WHOLE_FILE, ZUMAIL) != 0) END_RUN(99);
    DOS_CLOSE(FH);
    END_RUN(LEFT_MESSAGE ? 2 : 1);
}
