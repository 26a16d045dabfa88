// The option file: eight-line groups, one message each.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos_text.h"
#include "run/run_context.h"

// The most characters the fields of a group take; a longer value refuses the group.
inline constexpr size_t CTL_TEXT_FILE_MAX = 79;
inline constexpr size_t CTL_MSG_BASE_MAX = 62;   // the longest whose text file names fit
inline constexpr size_t NAME_FIELD_MAX = 30;     // FROM and TO
inline constexpr size_t ABOUT_MAX = 30;          // longer subjects are cut

// Reads the option file PARMI (from ZUPATH, else the LAN path) and posts one message
// per complete group, each into run.message; returns 0 at its end. Ends the run
// (99) when the file is in neither place or a group is malformed.
int CHECK_FOR_CONTROL_FILE(RUN_CONTEXT& run);
// Reads the whole option file as CHECK_FOR_CONTROL_FILE does and checks every group
// without writing anything: its lines, bars and end mark, its field lengths, the
// addressee (without /U and /N), the base's control file, area and privacy rules
// and Net/Node id, and its text file. Ends the run with exactly the line and code
// that posting would meet at the first group refused; returns when every group
// would be posted, with the user pair it opened kept in RUN for the postings.
void CHECK_OPTION_FILE(RUN_CONTEXT& run);
// The same check of an option file already opened as the text FILE (a file, or bytes
// in memory); NAME is what its error lines call it.
void CHECK_OPTION_TEXT(RUN_CONTEXT& run, DOS_TEXT_FILE* file, const std::string& name);
