// memotool's word to the sysop while it waits for a lock that another program holds
// (a poster, the host, a node across the share): one line on standard error, so that a
// command that seems to hang says why, and results on standard output stay clean.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_clock.h"

// The DOSSHARE of memotool's locks: it runs no start-up lock test and always locks,
// as posters do where locks work.
inline constexpr int16_t always_lock = 1;

// Prints "memotool: waiting for the lock on NAME, held by another program..." on
// standard error; the wait goes on as before.
void tell_lock_wait(const char* name);
// The notice of a wait for a lock on NAME, which must outlast the wait.
DosWaitNotice lock_wait_notice(const std::string& name);
