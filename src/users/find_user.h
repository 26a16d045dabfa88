// The addressee look-up in the host's user file, with the access-level test and change.
#pragma once

#include <cstdint>

#include "run/run_context.h"

// Whether a look-up that passes the level test may also change the level.
enum class LevelStep { test_only, test_and_change };

// Looks run.caller.TOTNAME up in the user file of the LAN path and sets run.lookup:
// the addressee's totals and, with /U, the level test and, with test_and_change
// where the run asks for it, the change of the level. Ends the run (99) when the
// user file cannot be opened, does not hold the name, or the level cannot be
// changed.
void FIND_USER(RunContext& run, LevelStep step = LevelStep::test_and_change);
// After the caller's look-up: when LEVEL_MATCH is 0, reports the stored level
// WORK_CHAR against the required one and ends the run (3 when posting, 99 with /M);
// otherwise returns.
void check_caller_level(const RunOptions& options, const LookupResult& lookup);
