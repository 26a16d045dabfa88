// The message area directory ZUMDIR.BBS and the type of area it gives a base.
#pragma once

#include <string>

#include "run/run_context.h"

// Area types of the message area directory.
enum AREA_TYPE { AREA_PUBLIC_ONLY = 0, AREA_NETWORK = 1, AREA_READ_ONLY = 2, AREA_PRIVATE_ONLY = 3 };

// The area type of the group's message base CTL_MSG_BASE, from the first of the BBS
// path, the LAN path and ZUPATH that holds ZUMDIR.BBS; ends the run (99) when none does.
int CHECK_MSG_AREA_TYPE(const RUN_CONTEXT& run);
