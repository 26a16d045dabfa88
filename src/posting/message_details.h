// The option file and the message-detail fields of the group being posted.
#pragma once

#include <cstdint>
#include <string>

extern std::string CTL_TEXT_FILE;  // text file to post, as written
extern std::string CTL_MSG_BASE;   // message base path, upper case, no trailing backslash
extern std::string FROM;
extern std::string TO;
extern std::string ABOUT;          // subject, reply marks removed
extern std::string TEMP_ABOUT;
extern std::string SEC;            // privacy code
extern std::string NET;            // network/node address

extern int16_t CTL_READ;           // lines read of the current group
extern std::string OPTPATH;        // where the option file was found
extern std::string OPTLINE;        // the line just read

// The most characters the fields of a group take; a longer value refuses the group.
inline constexpr size_t CTL_TEXT_FILE_MAX = 79;
inline constexpr size_t CTL_MSG_BASE_MAX = 62;   // the longest whose text file names fit
inline constexpr size_t NAME_FIELD_MAX = 30;     // FROM and TO
inline constexpr size_t ABOUT_MAX = 30;          // longer subjects are cut

// Posts one message per complete group of the option file; returns 0 at its end.
int CHECK_FOR_CONTROL_FILE();
