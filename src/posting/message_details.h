// The option file and the message-detail fields of the group being posted.
#pragma once

#include <string>

extern std::string CTL_TEXT_FILE;  // text file to post, as written
extern std::string CTL_MSG_BASE;   // message base path, upper case, no trailing backslash
extern std::string FROM;
extern std::string TO;
extern std::string ABOUT;          // subject, reply marks removed
extern std::string TEMP_ABOUT;
extern std::string SEC;            // privacy code
extern std::string NET;            // network/node address

// Posts one message per complete group of the option file; returns 0 at its end.
int CHECK_FOR_CONTROL_FILE();
