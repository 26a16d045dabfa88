// The run from the banner to the last posting.
#pragma once

#include "run/run_context.h"

// The exit code of a run that ends normally. Every other end of the run is a
// RunEnd with its code.
int MAIN(RunContext& run, int argc, char** argv);
