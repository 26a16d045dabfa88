// The activity log MEMOCAST.LOG: one line per posted message, appended under a lock.
#pragma once

#include <string>

#include "posting/message_posting.h"
#include "run/run_context.h"

// Appends to LINES the log line for the message of RUN posted as POST.
void append_log_line(std::string& lines, const RunContext& run, const MessagePosting& post);
// Appends LINES, the log lines of the messages just posted, to ZULOG in one write.
// Returns only when they were written whole; every failure ends the run with exit
// code 1, the log as it was before.
void WRITE_LOG_LINE(const RunContext& run, std::string lines);
// Ends the run (99) when the log could not take a line: it is there and cannot be
// opened for writing, or it is not there and its directory takes no new file.
// Writes nothing, not even an empty log.
void check_log_takes_line(const RunContext& run);
