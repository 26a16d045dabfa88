// A record manager block described as the host's user file, for the tests, the crash
// harness and the fuzz targets alike (no GoogleTest here).
#pragma once

#include <cstring>
#include <string>

#include "dram/dram.h"
#include "dram/user_record.h"

// A block for the pair PATH + FNAME (.CTL/.IDX): 512-byte records keyed by name at
// the name's offset, not opened yet.
inline DramBlock user_file_block(const std::string& path, const std::string& fname = "_USER") {
    DramBlock block(ALLOCATE_FCB());
    block->DAT_RECSIZE = user_record_size;
    block->DAT_KEYPOS = USER_NAME;
    block->DAT_KEYTYPE = 0;
    std::strncpy(block->DRAM_PATH, path.c_str(), sizeof block->DRAM_PATH - 1);
    std::strncpy(block->DRAM_FNAME, fname.c_str(), sizeof block->DRAM_FNAME - 1);
    return block;
}
