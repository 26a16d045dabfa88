// memotool base check: whether a base's control records and text blocks agree as
// the host and the posters expect them to.
#pragma once

#include <string>

#include "memotool/tool_run.h"

// One line per finding (with --json one object per finding, then a summary object);
// a sound base gets one line that says so. DONE when sound, not_done otherwise.
int check_base(const ToolRun& tool, const std::string& base);
