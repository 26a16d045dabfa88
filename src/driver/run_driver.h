// The run from the banner to the last posting.
#pragma once

#include "run/run_context.h"

// The exit code of a run that ends normally. Every other end of the run is a
// RUN_END with its code.
int MAIN(RUN_CONTEXT& run, int argc, char** argv);
