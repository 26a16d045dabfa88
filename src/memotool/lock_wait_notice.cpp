#include "memotool/lock_wait_notice.h"

#include <cstdio>

void TELL_LOCK_WAIT(const char* NAME) {
    std::fprintf(stderr, "memotool: waiting for the lock on %s, held by another program...\n", NAME);
}

DOS_WAIT_NOTICE LOCK_WAIT_NOTICE(const std::string& NAME) { return {TELL_LOCK_WAIT, NAME.c_str()}; }
