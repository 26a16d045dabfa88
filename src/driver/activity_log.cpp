#include "driver/activity_log.h"

#include "driver/error_reports.h"
#include "driver/host_paths.h"
#include "driver/share_locks.h"
#include "platform/dos_console.h"
#include "platform/dos_file.h"
#include "posting/control_record_append.h"
#include "posting/message_details.h"
#include "posting/whole_write.h"

namespace {

std::string RIGHT_ALIGNED(const std::string& value, size_t width) {
    return value.size() >= width ? value : std::string(width - value.size(), ' ') + value;
}

// The log line for the posting: date, time HH:MM in 9 columns, first name in 10,
// last name in 20, text file path in 25, " Sent", CR LF; wider values shift the rest.
std::string LOG_LINE_TEXT(const std::string& mmddyy, const std::string& hhmmss,
                          const std::string& fname, const std::string& lname,
                          const std::string& text_file) {
    return mmddyy + RIGHT_ALIGNED(hhmmss.substr(0, 5), 9) + RIGHT_ALIGNED(fname, 10) +
           RIGHT_ALIGNED(lname, 20) + RIGHT_ALIGNED(text_file, 25) + " Sent" + "\r\n";
}

}  // namespace

void WRITE_LOG_LINE() {
    int handle = DOS_OPEN_APPEND(ZULOG);
    if (handle < 0) {
        PRINT_ERRORS(1, ZULOG);
        END_RUN(1);
    }
    std::string line = LOG_LINE_TEXT(MMDDYY, HHMMSS, FNAME, LNAME, CTL_TEXT_FILE);
    if (LOCKFILE(handle, 0, WHOLE_FILE, ZULOG) != 0) {
        DOS_CLOSE(handle);
        END_RUN(1);
    }
    // Under the lock the length stays ours: a line not written whole is cut off again.
    int64_t before = DOS_FILE_LENGTH(handle);
    if (before < 0 || !WRITE_WHOLE(handle, line)) {
        if (before >= 0) DOS_TRUNCATE(handle, before);
        PRINT_ERROR_LINE(WRITE_FAILED_TEXT, ZULOG);
        UNLOCKFILE(handle, 0, WHOLE_FILE, ZULOG);
        DOS_CLOSE(handle);
        END_RUN(1);
    }
    if (UNLOCKFILE(handle, 0, WHOLE_FILE, ZULOG) != 0) END_RUN(1);
    DOS_CLOSE(handle);
}
