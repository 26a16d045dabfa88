// The activity log MEMOCAST.LOG: one line per posted message, appended under a lock.
#pragma once

#include <string>

// The log line for the posting: date, time HH:MM in 9 columns, first name in 10,
// last name in 20, text file path in 25, " Sent", CR LF; wider values shift the rest.
std::string LOG_LINE_TEXT(const std::string& mmddyy, const std::string& hhmmss,
                          const std::string& fname, const std::string& lname,
                          const std::string& text_file);
// Appends the line for the message just posted to ZULOG. Returns only when the
// whole line was written; every failure ends the run with exit code 1, the log as
// it was before.
void WRITE_LOG_LINE();
