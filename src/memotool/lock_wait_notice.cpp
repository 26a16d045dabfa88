/*
 * Builds a wait notice from a function that prints to standard error and a pointer into the
 * caller's string.
 */
#include "memotool/lock_wait_notice.h"

#include <cstdio>

void tell_lock_wait(const char* name) {
    std::fprintf(stderr, "memotool: waiting for the lock on %s, held by another program...\n", name);
}

DosWaitNotice lock_wait_notice(const std::string& name) { return {tell_lock_wait, name.c_str()}; }
