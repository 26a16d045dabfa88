// memotool base check: whether a base's control records and text blocks agree as
// the host and the posters expect them to.
#pragma once

#include <string>

#include "memotool/tool_run.h"

// One line per finding (with --json one object per finding, then a summary object);
// a sound base gets one line that says so. DONE when sound, NOT_DONE otherwise.
int CHECK_BASE(const TOOL_RUN& tool, const std::string& base);
