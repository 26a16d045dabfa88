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
constexpr int64_t records_per_read = 512;

// True when a whole record of the control file was sent by the caller; a partial
// record at the end of a damaged file is not read.
bool find_callers_message(int handle, const std::string& TOTNAME) {
    int64_t length = dos_file_length(handle);
    if (length < 0 || dos_seek(handle, 0, dos_from_start) != 0) return false;
    std::vector<uint8_t> block(records_per_read * msg_record_size);
    for (int64_t records = length / msg_record_size; records > 0;) {
        const int64_t count = std::min(records, records_per_read);
        const long wanted = static_cast<long>(count * msg_record_size);
        if (dos_read(handle, block.data(), static_cast<unsigned>(wanted)) != wanted) return false;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* record = block.data() + i * msg_record_size;
            if (text_field_equals(record + MSG_SENDER, msg_name_size, TOTNAME)) return true;
        }
        records -= count;
    }
    return false;
}

}  // namespace

int TO_BE_CHECKED_MESSAGE_BASE(RunContext& run) {
    const RunOptions& o = run.options;
    std::string ZUMAIL;
    DosHandle FH = open_control_file(o.PARMM, ZUMAIL);
    HeldRange base_lock;
    if (!base_lock.lock(run.DOSSHARE, FH.get(), base_range, ZUMAIL)) end_run(99);
    int16_t LEFT_MESSAGE = 0;
    if (find_callers_message(FH.get(), run.caller.TOTNAME)) {
        LEFT_MESSAGE = 1;
        FIND_USER(run);
        // Another program may have changed the caller's level since the first lookup;
        // then nothing was changed, and the run says so as for a first mismatch.
        if (run.lookup.LEVEL_MATCH == 0) {
            base_lock.release();
            FH.close();
            check_caller_level(o, run.lookup);
        }
        std::printf("%s Message found in %s.  Access changed from %s to %s.\n", "MEMOCAST:",
                    o.PARMM.c_str(), o.PARMA.c_str(), o.PARMAN.c_str());
    }
    if (base_lock.release() != 0) end_run(99);
    return LEFT_MESSAGE ? 2 : 1;
}
