// Share detection and whole-file region locks with bounded retries.
#pragma once

#include <cstdint>
#include <string>

// 1 when region locks work for this run, else 0; decided once by IS_SHARE_LOADED.
extern int16_t DOSSHARE;
// The work file of the start-up test, made in the current directory (else, new,
// in the temporary directory).
extern const char SHARE_TEST[];

// Decides DOSSHARE by taking a test lock on a work file.
void IS_SHARE_LOADED();
// 0 when the range is locked (or locks are off), -1 after the last attempt (error 5 printed).
int LOCKFILE(int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME);
// 0 when the range is unlocked (or locks are off), -1 after the last attempt (error 6 printed).
int UNLOCKFILE(int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME);
// Returns after at least TICKS timer ticks (18.2 per second) have passed.
void WAIT_TICKS(uint16_t TICKS);
