// The message area directory ZUMDIR.BBS and the type of area it gives a base.
#pragma once

#include <string>

#include "run/run_context.h"

// Area types of the message area directory.
enum AreaType { area_public_only = 0, area_network = 1, area_read_only = 2, area_private_only = 3 };

// The area type of the group's message base CTL_MSG_BASE, from the first of the BBS
// path, the LAN path and ZUPATH that holds ZUMDIR.BBS; ends the run (99) when none does.
// A base that no line marks is taken as a network area.
int CHECK_MSG_AREA_TYPE(const RunContext& run);
// True when a line of ZUMDIR.BBS marks the group's base as CHECK_MSG_AREA_TYPE
// finds it, false when the base is taken as a network area for want of one; ends
// the run (99) as that does.
bool area_is_listed(const RunContext& run);
