// A message base as the host and MEMOCAST leave it on disk: the control file's
// records and the marked blocks of the numbered message text files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// One block of a message text file: its marker character (the digit after
// Ctrl-X "SOM"), where its marker line begins, and its text with the bytes as
// stored (CR LF line ends), without the line end that opens the next block.
struct TEXT_BLOCK {
    char marker;
    int64_t offset;
    std::string text;
};
// The blocks of the text file DOS_PATH in file order: a block begins at every line
// that begins with Ctrl-X "SOM". False when the file cannot be read.
bool READ_TEXT_BLOCKS(const std::string& dos_path, std::vector<TEXT_BLOCK>& blocks);
