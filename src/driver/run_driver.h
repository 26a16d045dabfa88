// The run: entry, command line, help and banner.
#pragma once

#include "run/run_context.h"

extern const char LEGITA[];   // characters allowed as a new access level
extern const char HELPM[];    // " Enter MEMOCAST ? "

// The run from the banner to the last posting: the exit code of a run that ends
// normally. Every other end of the run is a RUN_END with its code.
int MAIN(RUN_CONTEXT& run, int argc, char** argv);
// Sets the run options from the arguments; ends the run (0 after the help text, 99)
// on /? or an option it refuses.
void PROCESS_COMMAND_LINE(RUN_OPTIONS& options, int argc, char** argv);
int HELP();
int OWNERSHIP();
