// The host's paths (from ZUPATH and ZU.CNF) and the caller on line (from ZUUSER.BBS),
// found the same way by memocast's run and by memotool's look at an option file.
#pragma once

#include <string>

#include "run/run_context.h"

// The most characters a host path holds.
inline constexpr int path_width = 79;

// The line of the host's ZU.CNF that carries the two-character KEY, without its line
// end; empty when none does. Sets PATHS.ZUCNF; ends the run (99) when ZU.CNF cannot
// be opened.
std::string SCAN_CNF_FOR(HostPaths& paths, const std::string& key);
// Normalises a directory text in place: upper case, ends in a separator, a first
// character that is neither a separator nor a letter dropped.
void PROCESS_PATHNAME(std::string& p);
// Removes up to SIZE characters from DESTIN at the 1-based position START.
void DELETE(std::string& DESTIN, int START, int SIZE);
// Derives LANPATH, BBSPATH, DEFAULT_LOG_PATH and ZULOG from ZU.CNF, in that order.
// Ends the run (99) when a derived path is too long.
void derive_host_paths(HostPaths& paths);
// Reads the caller's words from ZUUSER.BBS and builds TOTNAME; sets PATHS.ZUUSER.
// Ends the run (99) when ZUUSER.BBS cannot be opened.
void read_current_caller(HostPaths& paths, CallerNames& caller);
// PATHS.ZUPATH from the environment variable ZUPATH, normalised; ends the run (99)
// when it is not set or too long.
void take_zupath(HostPaths& paths);
// With /U: the caller's words from ZUPATH's ZUUSER.BBS and, unless /N, the caller's
// look-up with the level test only (FIND_USER, then check_caller_level); ends the
// run as those do. Does nothing without /U.
void identify_caller(RunContext& run);
