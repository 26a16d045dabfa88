// The activity log MEMOCAST.LOG: one line per posted message, appended under a lock.
#pragma once

#include "posting/message_posting.h"
#include "run/run_context.h"

// Appends the line for the message just posted to ZULOG. Returns only when the
// whole line was written; every failure ends the run with exit code 1, the log as
// it was before.
void WRITE_LOG_LINE(const RunContext& run, const MessagePosting& post);
// Ends the run (99) when the log could not take a line: it is there and cannot be
// opened for writing, or it is not there and its directory takes no new file.
// Writes nothing, not even an empty log.
void check_log_takes_line(const RunContext& run);
