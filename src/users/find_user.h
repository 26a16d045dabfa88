// The addressee look-up in the host's user file, with the access-level test and change.
#pragma once

#include <cstdint>
#include <string>

extern int16_t LEVEL_MATCH;   // 1 when the level test passed
extern char WORK_CHAR;        // the level found or given
extern std::string U_RF;      // files uploaded
extern std::string U_XF;      // files downloaded
extern std::string U_X;       // kilobytes downloaded
extern std::string U_R;       // kilobytes uploaded

// Looks TOTNAME up; ends the run (99) when the user file cannot be opened or does
// not hold the name. DIRECT is 0 for every caller.
void FIND_USER(int16_t DIRECT);
