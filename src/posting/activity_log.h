// The activity log MEMOCAST.LOG: one line per posted message, appended under a lock.
#pragma once

#include "posting/message_posting.h"
#include "run/run_context.h"

// Appends the line for the message just posted to ZULOG. Returns only when the
// whole line was written; every failure ends the run with exit code 1, the log as
// it was before.
void WRITE_LOG_LINE(const RunContext& run, const MessagePosting& post);
