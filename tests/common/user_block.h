// A record manager block described as the host's user file, for the tests, the crash
// harness and the fuzz targets alike (no GoogleTest here).
#pragma once

#include <string>

#include "dram/dram.h"
#include "dram/user_file.h"

// A block for the pair PATH + FNAME (.CTL/.IDX) as the programs describe the user
// file, not opened yet.
inline DramBlock user_file_block(const std::string& path, const std::string& fname = "_USER") {
    DramBlock block(ALLOCATE_FCB());
    describe_user_file(block.get(), path, fname);
    return block;
}
