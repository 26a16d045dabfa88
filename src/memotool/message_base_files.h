// A message base as the host and MEMOCAST leave it on disk: the control file's
// records and the marked blocks of the numbered message text files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/text_blocks.h"
#include "platform/dos_handle.h"

// The control file of a base, held open for the time of an inspection under the
// whole-file lock that posters take, so that no message is seen half appended. The
// owner releases the lock and closes the file when it goes, unless
// CLOSE_MESSAGE_BASE did so before.
struct OPEN_BASE {
    OPEN_BASE() = default;
    OPEN_BASE(const OPEN_BASE&) = delete;
    OPEN_BASE& operator=(const OPEN_BASE&) = delete;
    ~OPEN_BASE();

    DOS_HANDLE handle;
    bool locked = false;
    std::string control_name;  // BASE\MESSAGE.CTL, as a DOS text
};

// Opens BASE's control file and reads all of it into CONTROL. The lock is taken as
// posters take it, with their attempts and pauses (about ten seconds); a file that can
// be opened for reading only is read without it. False, with the reason in ERROR,
// when it cannot be opened, locked or read.
bool OPEN_MESSAGE_BASE(const std::string& base, OPEN_BASE& open, std::string& control,
                       std::string& error);
// Releases the lock and closes the control file.
void CLOSE_MESSAGE_BASE(OPEN_BASE& open);
