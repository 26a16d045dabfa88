// Record manager routines of the shared file format's toolkit that neither program
// calls yet, kept with their tests: the existence tests and the clock.
#pragma once

#include <cstdint>

// 1 when a file (not a directory) matches the name, which may hold wildcards.
int16_t FEXIST(const char* FNAME);
// 1 when the directory exists: any entry in it, its own and its parent's included.
int16_t DEXIST(const char* DNAME);

// The time of day in hundredths of a second since midnight.
void REAL_TIME(uint32_t* t);
// Hundredths of a second from the reading START to now.
uint32_t ELAPSED(uint32_t START);
// Hundredths of a second from START to the reading NOW, across midnight.
uint32_t elapsed_between(uint32_t START, uint32_t now);
