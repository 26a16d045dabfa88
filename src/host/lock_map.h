// Every byte range the programs lock on the host's files, how long a request for it
// is retried and how the locks nest. The platform keeps only the primitive (dos_lock,
// one non-blocking request); the record manager's regions are stated in
// dram/region_locks.h, below host/, and listed here with the others.
//
//   range               file                  offset, length        taken by
//   base_range          a base's MESSAGE.CTL  0, whole_file         a posting, the /M scan, memotool base
//   log_range           ZULOG                 0, whole_file         a posting's log line
//   share_test_range    the SHARE_TEST file   0, whole_file         IS_SHARE_LOADED
//   data_region         a pair's data file    0, DAT_RECSIZE        every record operation, RE_ORG
//   user_file_region    _USER.CTL             0, user_record_size   the level change, memotool users
//                       (the user file's data_region, for callers without its block)
//   index_header_region a pair's index        0, idx_record_size    every record operation
//
// Retries. A range another holds is waited for with blocking requests bounded by a
// timer (dos_lock_waiting), so that it is granted, in turn with the other waiters, when
// the holder lets go. The posters' locks (LOCKFILE, UNLOCKFILE, HeldRange,
// lock_range_quietly) wait, and ask again after any other refusal, for as long as
// poster_lock_budget_ticks (about 9.9 s). The record manager's (GEN_LOCKER) wait only
// while another holds the region, for region_lock_budget_ticks (about 20 s). The share test asks
// once: a range another holds proves locks work as well as one obtained.
//
// Nesting, outermost first; each is released before the one it is taken inside:
//   base_range > log_range          the log line is written under the base's lock
//   base_range > user_file_region   the /M scan changes the level while it holds the base
//   data_region > index_header_region  a record operation's frame
// and every lock is unlocked before its handle is closed.
#pragma once

#include <cstdint>

#include "dram/region_locks.h"

// The length that, from offset 0, covers a whole file however long.
inline constexpr uint32_t whole_file = 0x7FFFFFFF;

// The posters' budget: 20 pauses of 9 timer ticks.
inline constexpr uint32_t poster_lock_budget_ticks = 20 * 9;

inline constexpr LockedRange base_range = {0, whole_file};
inline constexpr LockedRange log_range = {0, whole_file};
inline constexpr LockedRange share_test_range = {0, whole_file};
