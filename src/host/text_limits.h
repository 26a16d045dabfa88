// The longest host texts the programs read, far beyond any real one: a longer file
// is refused with its own line, so that a huge or growing file in place of one
// takes no memory without bound.
#pragma once

#include <cstdint>

// The option file (read whole, once for the check and once for the postings).
inline constexpr int64_t option_file_most_bytes = int64_t{64} << 20;
// ZU.CNF and ZUUSER.BBS, a few short lines each.
inline constexpr int64_t host_settings_most_bytes = int64_t{1} << 20;
// A message's text file, which becomes one block of a base's text file.
inline constexpr int64_t message_source_most_bytes = int64_t{16} << 20;
// A file of users for memotool's import, a line a user: 65,535 users fit many times.
inline constexpr int64_t users_import_most_bytes = int64_t{64} << 20;
