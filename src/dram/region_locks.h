// The regions the record manager locks and how long it asks for one. They are part of
// the programs' lock map (host/lock_map.h), which lists every locked range; they are
// stated here because the record manager sits below host/ and takes them itself.
#pragma once

#include <cstdint>

#include "dram/dram.h"
#include "dram/user_record.h"

// LENGTH bytes of a file from OFFSET, as one lock request names them.
struct LockedRange {
    uint32_t offset;
    uint32_t length;
};

// GEN_LOCKER asks again, while DOS advises a retry, for as long as twenty attempts
// one second apart took: twenty seconds of timer ticks.
inline constexpr uint32_t region_lock_budget_ticks = 364;

// The data-file region of a pair: its first record (the filler record, DAT_RECSIZE
// bytes), which every record operation and a reorganisation lock first.
inline LockedRange data_region(const DramFcb* FCB) { return {0, static_cast<uint32_t>(FCB->DAT_RECSIZE)}; }
// The index region: the header entry, taken inside the data-file region.
inline constexpr LockedRange index_header_region = {0, idx_record_size};
// The data-file region of the host's user file, whose records are user_record_size
// bytes; a change of a user's fields (the level, memotool's users set) takes it as the
// host's own record operations do.
inline constexpr LockedRange user_file_region = {0, user_record_size};
