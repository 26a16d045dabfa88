#include "posting/activity_log.h"

#include <string_view>

#include "host/error_reports.h"
#include "host/share_locks.h"
#include "host/whole_write.h"
#include "platform/dos_directory.h"
#include "platform/dos_handle.h"
#include "run/run_end.h"

namespace {

// Appends VALUE to LINE right-aligned in WIDTH columns; a wider one takes its own.
void append_right_aligned(std::string& line, std::string_view value, size_t width) {
    if (value.size() < width) line.append(width - value.size(), ' ');
    line += value;
}

// Appends to LINE the log line for the posting: date, time HH:MM in 9 columns, first
// name in 10, last name in 20, text file path in 25, " Sent", CR LF; wider values
// shift the rest.
void append_log_line_text(std::string& line, const std::string& mmddyy, const std::string& hhmmss,
                          const std::string& fname, const std::string& lname, const std::string& text_file) {
    line += mmddyy;
    append_right_aligned(line, std::string_view(hhmmss).substr(0, 5), 9);
    append_right_aligned(line, fname, 10);
    append_right_aligned(line, lname, 20);
    append_right_aligned(line, text_file, 25);
    line += " Sent\r\n";
}

// A writer ended in the middle of its line leaves the log without a line end at its
// end: the next line then begins with one, so that it stands on a line of its own.
bool ends_mid_line(int handle, int64_t length) {
    if (length <= 0) return false;
    char last = '\n';
    return dos_read_at(handle, length - 1, &last, 1) == 1 && last != '\n';
}

}  // namespace

void append_log_line(std::string& lines, const RunContext& run, const MessagePosting& post) {
    append_log_line_text(lines, post.MMDDYY, post.HHMMSS, run.caller.FNAME, run.caller.LNAME,
                         run.message.CTL_TEXT_FILE);
}

void WRITE_LOG_LINE(const RunContext& run, std::string lines) {
    const std::string& ZULOG = run.paths.ZULOG;
    DosHandle handle(dos_open_append(ZULOG));
    if (!handle.is_open()) {
        print_open_error(1, ZULOG);
        end_run(1);
    }
    HeldRange log_lock;
    if (!log_lock.lock(run.DOSSHARE, handle.get(), log_range, ZULOG)) end_run(1);
    // Under the lock the length stays ours: a line not written whole is cut off again.
    int64_t before = dos_file_length(handle.get());
    if (ends_mid_line(handle.get(), before)) lines = "\r\n" + lines;
    if (before < 0 || !write_whole(handle.get(), lines)) {
        if (before >= 0) dos_truncate(handle.get(), before);
        print_error_line(write_failed_text, ZULOG);
        end_run(1);
    }
    if (log_lock.release() != 0) end_run(1);
}

void check_log_takes_line(const RunContext& run) {
    const std::string& ZULOG = run.paths.ZULOG;
    if (DosHandle(dos_open(ZULOG, dos_write_only)).is_open()) return;
    const size_t cut = ZULOG.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? "." : ZULOG.substr(0, cut);
    if (!dos_entry_exists(ZULOG) && dos_directory_takes_new_file(dir)) return;
    refuse_run(1, ZULOG);
}
