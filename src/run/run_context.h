// The values a posting run carries from step to step: made once in main, filled in
// the order the run takes (options, host paths, caller, each group and its
// lookup) and passed by reference to the steps that read them. Field names follow
// the program's design documents so that a reader can follow them there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dram/dram.h"

// The command line; flags are 0 (not given) or 1 (given).
struct RunOptions {
    int16_t GOT_SLASH_A = 0;
    int16_t GOT_SLASH_F = 0;   // leave placeholders unreplaced
    int16_t GOT_SLASH_M = 0;   // message-base-check mode
    int16_t GOT_SLASH_N = 0;   // no look-up in _USER.CTL
    int16_t GOT_SLASH_R = 0;   // swap sender and addressee in the record
    int16_t GOT_SLASH_U = 0;   // the addressee is the caller on line (also set by /M)
    std::string PARMI = "MEMOCAST.OPT";  // option file name
    std::string PARMA;         // required access level, 0 or 1 character; "*" is any
    std::string PARMAN;        // new access level, 0 or 1 character
    std::string PARMM;         // message base path of the /M scan
};
// The longest option file name that /I takes.
inline constexpr size_t option_file_width = 79;
// /N leaves out every look-up, so it cannot go with the options that rely on one.
inline bool no_lookup_conflicts(const RunOptions& o) {
    return o.GOT_SLASH_N == 1 && (o.GOT_SLASH_U == 1 || o.GOT_SLASH_M == 1 || o.GOT_SLASH_A == 1);
}

// The host's paths, from ZUPATH and ZU.CNF; every directory ends in a separator.
struct HostPaths {
    std::string ZUPATH;            // upper case
    std::string LANPATH;           // key "LR", else ZUPATH
    std::string BBSPATH;           // key "BB", else LANPATH
    std::string DEFAULT_LOG_PATH;  // key "LO", normalised; may be empty
    std::string ZULOG;             // DEFAULT_LOG_PATH + "MEMOCAST.LOG"
    std::string ZUCNF;             // ZUPATH + "ZU.CNF"
    std::string ZUUSER;            // ZUPATH + "ZUUSER.BBS"
};

// The caller's words of ZUUSER.BBS. FNAME and LNAME are set again from each
// message's addressee, and TOTNAME is the key of every user look-up.
struct CallerNames {
    std::string LEVEL;
    std::string FNAME;
    std::string LNAME;
    std::string ACCESS;
    std::string SPEED;
    std::string ANSI;
    std::string TOTNAME;
};

// The message-detail fields of the option-file group being posted.
struct MessageDetails {
    std::string CTL_TEXT_FILE;  // text file to post, as written
    std::string CTL_MSG_BASE;   // message base path, upper case
    std::string FROM;
    std::string TO;
    std::string ABOUT;          // subject, reply marks removed, cut to 30
    std::string SEC;            // privacy code
    std::string NET;            // network/node address
};

// What the last user look-up found.
struct LookupResult {
    int16_t LEVEL_MATCH = 0;  // 1 when the level test passed
    char WORK_CHAR = 0;       // the level found or given
    std::string U_RF;         // files uploaded
    std::string U_XF;         // files downloaded
    std::string U_X;          // kilobytes downloaded
    std::string U_R;          // kilobytes uploaded
};

struct RunContext {
    int16_t DOSSHARE = 0;       // 1 when region locks work for this run
    RunOptions options;
    HostPaths paths;
    CallerNames caller;
    MessageDetails message;
    LookupResult lookup;
    // The user file, open for the look-ups that do not change a level, from the
    // first of them to the end of the run.
    std::shared_ptr<DramFcb> user_file;
    // Told, with the file's name, when a lock on a base has been waited for about a
    // second: memotool's notice on standard error; memocast tells nothing.
    void (*lock_wait_tell)(const char* NAME) = nullptr;
    // The text of the messages when it is given in memory (memotool post's, read from
    // a file or standard input and converted to code page 437): posting takes it
    // instead of reading CTL_TEXT_FILE, which then only names it in the log.
    std::shared_ptr<const std::string> message_text;
    // MEMOCAST_TEXT_CHARSET=UTF-8: option-file fields and text files written in UTF-8
    // are converted to code page 437 as they are posted.
    bool utf8_texts = false;
};
