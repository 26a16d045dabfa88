// The /M scan: a message from the caller on line in a base changes the caller's level.
#pragma once

#include "run/run_context.h"

// Scans PARMM's control file, under its whole-file lock, for a record sent by
// TOTNAME. Returns the run's exit code: 2 when one was found and the level changed,
// 1 when none was found; ends the run (99) on a failure or when the level no
// longer passes.
int TO_BE_CHECKED_MESSAGE_BASE(RunContext& run);
