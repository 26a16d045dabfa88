// The host's user file as a block describes it to the record manager, for every
// program that opens it: memocast's look-ups, memotool's users commands, the tests.
#pragma once

#include <cstdio>
#include <string>

#include "dram/dram.h"
#include "dram/user_record.h"

// Describes the pair PATH + FNAME (.CTL and .IDX; each cut to its field) to the block
// FCB, not opened yet: user_record_size records keyed by the name at USER_NAME.
inline void describe_user_file(DramFcb* FCB, const std::string& path, const std::string& fname = "_USER") {
    FCB->DAT_RECSIZE = user_record_size;
    FCB->DAT_KEYPOS = USER_NAME;
    FCB->DAT_KEYTYPE = 0;
    std::snprintf(FCB->DRAM_PATH, sizeof FCB->DRAM_PATH, "%s", path.c_str());
    std::snprintf(FCB->DRAM_FNAME, sizeof FCB->DRAM_FNAME, "%s", fname.c_str());
}
