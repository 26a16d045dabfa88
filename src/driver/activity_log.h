// The activity log MEMOCAST.LOG: one line per posted message, appended under a lock.
#pragma once

#include <string>

// Appends the line for the message just posted to ZULOG. Returns only when the
// whole line was written; every failure ends the run with exit code 1, the log as
// it was before.
void WRITE_LOG_LINE();
