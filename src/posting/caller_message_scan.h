// The /M scan: a message from the caller on line in a base changes the caller's level.
#pragma once

#include <cstdint>

// 1 once a message from the caller has been found.
extern int16_t LEFT_MESSAGE;

// Scans PARMM's control file for a record sent by TOTNAME and ends the run: 2 when
// one was found (the level changed), 1 when none, 99 on failure. Returns at once,
// doing nothing, only with /N.
void TO_BE_CHECKED_MESSAGE_BASE();
