#include "posting/caller_message_scan.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/message_record.h"
#include "host/share_locks.h"
#include "platform/dos_handle.h"
#include "posting/control_record_append.h"
#include "run/run_end.h"
#include "users/find_user.h"

namespace {

// Records read at a time: the scan goes at the speed of the disk.
constexpr int64_t RECORDS_PER_READ = 512;

// True when a whole record of the control file was sent by the caller; a partial
// record at the end of a damaged file is not read.
bool FIND_CALLERS_MESSAGE(int handle, const std::string& TOTNAME) {
    int64_t length = DOS_FILE_LENGTH(handle);
    if (length < 0 || DOS_SEEK(handle, 0, DOS_FROM_START) != 0) return false;
    std::vector<uint8_t> block(RECORDS_PER_READ * MSG_RECORD_SIZE);
    for (int64_t records = length / MSG_RECORD_SIZE; records > 0;) {
        const int64_t count = std::min(records, RECORDS_PER_READ);
        const long wanted = static_cast<long>(count * MSG_RECORD_SIZE);
        if (DOS_READ(handle, block.data(), static_cast<unsigned>(wanted)) != wanted) return false;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* record = block.data() + i * MSG_RECORD_SIZE;
            if (TEXT_FIELD_EQUALS(record + MSG_SENDER, MSG_NAME_SIZE, TOTNAME)) return true;
        }
        records -= count;
    }
    return false;
}

}  // namespace

int TO_BE_CHECKED_MESSAGE_BASE(RUN_CONTEXT& run) {
    const RUN_OPTIONS& o = run.options;
    std::string ZUMAIL;
    DOS_HANDLE FH = OPEN_CONTROL_FILE(o.PARMM, ZUMAIL);
    HELD_RANGE base_lock;
    if (!base_lock.LOCK(run.DOSSHARE, FH.get(), 0, WHOLE_FILE, ZUMAIL)) END_RUN(99);
    int16_t LEFT_MESSAGE = 0;
    if (FIND_CALLERS_MESSAGE(FH.get(), run.caller.TOTNAME)) {
        LEFT_MESSAGE = 1;
        FIND_USER(run);
        // Another program may have changed the caller's level since the first lookup;
        // then nothing was changed, and the run says so as for a first mismatch.
        if (run.lookup.LEVEL_MATCH == 0) {
            base_lock.RELEASE();
            FH.CLOSE();
            CHECK_CALLER_LEVEL(o, run.lookup);
        }
        std::printf("%s Message found in %s.  Access changed from %s to %s.\n", "MEMOCAST:",
                    o.PARMM.c_str(), o.PARMA.c_str(), o.PARMAN.c_str());
    }
    if (base_lock.RELEASE() != 0) END_RUN(99);
    return LEFT_MESSAGE ? 2 : 1;
}
