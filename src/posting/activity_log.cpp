#include "posting/activity_log.h"

#include "host/error_reports.h"
#include "host/share_locks.h"
#include "host/whole_write.h"
#include "platform/dos_handle.h"
#include "run/run_end.h"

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

// A writer ended in the middle of its line leaves the log without a line end at its
// end: the next line then begins with one, so that it stands on a line of its own.
bool ENDS_MID_LINE(const std::string& ZULOG, int64_t length) {
    if (length <= 0) return false;
    DOS_HANDLE reader(DOS_OPEN(ZULOG, DOS_READ_ONLY));
    char last = '\n';
    return reader.is_open() && DOS_SEEK(reader.get(), length - 1, DOS_FROM_START) == length - 1 &&
           DOS_READ(reader.get(), &last, 1) == 1 && last != '\n';
}

}  // namespace

void WRITE_LOG_LINE(const RUN_CONTEXT& run, const MESSAGE_POSTING& post) {
    const std::string& ZULOG = run.paths.ZULOG;
    DOS_HANDLE handle(DOS_OPEN_APPEND(ZULOG));
    if (!handle.is_open()) {
        PRINT_ERRORS(1, ZULOG);
        END_RUN(1);
    }
    std::string line = LOG_LINE_TEXT(post.MMDDYY, post.HHMMSS, run.caller.FNAME, run.caller.LNAME,
                                     run.message.CTL_TEXT_FILE);
    HELD_RANGE log_lock;
    if (!log_lock.LOCK(run.DOSSHARE, handle.get(), 0, WHOLE_FILE, ZULOG)) END_RUN(1);
    // Under the lock the length stays ours: a line not written whole is cut off again.
    int64_t before = DOS_FILE_LENGTH(handle.get());
    if (ENDS_MID_LINE(ZULOG, before)) line = "\r\n" + line;
    if (before < 0 || !WRITE_WHOLE(handle.get(), line)) {
        if (before >= 0) DOS_TRUNCATE(handle.get(), before);
        PRINT_ERROR_LINE(WRITE_FAILED_TEXT, ZULOG);
        END_RUN(1);
    }
    if (log_lock.RELEASE() != 0) END_RUN(1);
}
