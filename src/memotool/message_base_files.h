// A message base as the host and MEMOCAST leave it on disk: the control file's
// records and the marked blocks of the numbered message text files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/text_blocks.h"

// The control file of a base, held open for the time of an inspection under the
// whole-file lock that posters take, so that no message is seen half appended.
struct OPEN_BASE {
    int handle = -1;
    bool locked = false;
    std::string control_name;  // BASE\MESSAGE.CTL, as a DOS text
};

// Opens BASE's control file and reads all of it into CONTROL. A file that can be
// opened for reading only is read without the lock. False, with the reason in
// ERROR, when it cannot be opened, locked or read.
bool OPEN_MESSAGE_BASE(const std::string& base, OPEN_BASE& open, std::string& control,
                       std::string& error);
// Releases the lock and closes the control file.
void CLOSE_MESSAGE_BASE(OPEN_BASE& open);
