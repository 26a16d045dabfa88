// The run: entry, command line, help and banner, and the run options they set.
// Process-wide texts are held as strings; their widths are enforced where they are set.
#pragma once

#include <cstdint>
#include <string>

// Option flags, 0 (not given) or 1 (given).
extern int16_t GOT_SLASH_A;
extern int16_t GOT_SLASH_F;   // leave placeholders unreplaced
extern int16_t GOT_SLASH_M;   // message-base-check mode
extern int16_t GOT_SLASH_N;   // no look-up in _USER.CTL
extern int16_t GOT_SLASH_R;   // swap sender and addressee in the record
extern int16_t GOT_SLASH_U;   // the addressee is the caller on line (also set by /M)

extern std::string PARMI;     // option file name, "MEMOCAST.OPT" by default
extern std::string PARMA;     // required access level, 0 or 1 character; "*" is any
extern std::string PARMAN;    // new access level, 0 or 1 character
extern std::string PARMM;     // message base path of the /M scan

extern const char LEGITA[];   // characters allowed as a new access level
extern const char HELPM[];    // " Enter MEMOCAST ? "
extern const char AL_W1[];
extern const char AL_W2[];
extern const char AL_W3[];

// The entry: the exit code of a run that ends normally. Every other end of the run
// is END_RUN with its code.
int MAIN(int argc, char** argv);
void PROCESS_COMMAND_LINE(int argc, char** argv);
int HELP();
int OWNERSHIP();
// After the caller's look-up: when LEVEL_MATCH is 0, reports the stored level
// WORK_CHAR against the required one and ends the run (3 when posting, 99 with /M);
// otherwise returns.
void CHECK_CALLER_LEVEL(int16_t level_match, char work_char);
