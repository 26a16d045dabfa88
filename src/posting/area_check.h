// The message area directory ZUMDIR.BBS and the type of area it gives a base.
#pragma once

#include <string>

extern std::string ZUMDIR;   // the directory file's path last tried

// The area type (0 public only, 1 network or unmarked, 2 read only, 3 private only)
// of CTL_MSG_BASE; ends the run (99) when ZUMDIR.BBS is in none of its places.
int CHECK_MSG_AREA_TYPE();
