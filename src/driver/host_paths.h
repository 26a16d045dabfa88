// The host's paths (from ZUPATH and ZU.CNF) and the caller on line (from ZUUSER.BBS).
#pragma once

#include <string>

// The most characters a host path holds.
inline constexpr int PATH_WIDTH = 79;

extern std::string ZUPATH;            // upper case, ends in a backslash
extern std::string LANPATH;           // key "LR", else ZUPATH
extern std::string BBSPATH;           // key "BB", else LANPATH
extern std::string DEFAULT_LOG_PATH;  // key "LO", normalised; may be empty
extern std::string ZULOG;             // DEFAULT_LOG_PATH + "MEMOCAST.LOG"
extern std::string ZUCNF;             // ZUPATH + "ZU.CNF"
extern std::string ZUUSER;            // ZUPATH + "ZUUSER.BBS"
extern std::string CNFPTR;            // the key SCAN_CNF_FOR is looking for

// The caller's words of ZUUSER.BBS; FNAME and LNAME are also set from each message's
// addressee (option line 4), and TOTNAME is the key of the user look-up.
extern std::string LEVEL;
extern std::string FNAME;
extern std::string LNAME;
extern std::string ACCESS;
extern std::string SPEED;
extern std::string ANSI;
extern std::string TOTNAME;

// The line of ZU.CNF that carries the two-character key, without its line end; empty
// when none does. Ends the run (99) when ZU.CNF cannot be opened.
std::string SCAN_CNF_FOR(const std::string& key);
// Normalises a directory text in place: upper case, ends in a separator, a first
// character that is neither a separator nor a letter dropped.
void PROCESS_PATHNAME(std::string& P);
// Removes up to SIZE characters from DESTIN at the 1-based position START.
void DELETE(std::string& DESTIN, int START, int SIZE);
// Derives LANPATH, BBSPATH, DEFAULT_LOG_PATH and ZULOG from ZU.CNF, in that order.
// Ends the run (99) when a derived path is too long.
void DERIVE_HOST_PATHS();
// Reads the caller's words from ZUUSER.BBS and builds TOTNAME. Ends the run (99) when
// ZUUSER.BBS cannot be opened.
void READ_CURRENT_CALLER();
// Ends the run (99) with an error line naming ORIGIN when PATH is longer than PATH_WIDTH.
void REQUIRE_PATH_FITS(const std::string& path, const std::string& origin);
