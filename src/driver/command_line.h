// The command line: the options of a run.
#pragma once

#include "run/run_context.h"

// Sets the run options from the arguments; ends the run (0 after the help text, 99)
// on /? or an option it refuses.
void PROCESS_COMMAND_LINE(RunOptions& options, int argc, char** argv);
