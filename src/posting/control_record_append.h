// Posting one message: area and privacy rules, then, under the lock on the whole
// control file, the next number, the text block, the control record and the log line.
#pragma once

#include "run/run_context.h"

// Posts the message of the current option-file group; returns only when it is
// posted and ends the run on every failure, leaving the base as it was.
void ADD_RECORD_TO_MESSAGE_CTL(const RUN_CONTEXT& run);
