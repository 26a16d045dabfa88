// A message base as the host and MEMOCAST leave it on disk: the control file's
// records and the marked blocks of the numbered message text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/share_locks.h"
#include "host/text_blocks.h"
#include "platform/dos_handle.h"

// The control file of a base, held open for the time of an inspection under the
// base's lock that posters take, so that no message is seen half appended. The
// owner releases the lock and then closes the file when it goes, unless
// close_message_base did so before.
struct OpenBase {
    DosHandle handle;
    HeldRange lock;  // after the handle, so that it goes first
    std::string control_name;  // BASE\MESSAGE.CTL, as a DOS text
};

// Opens BASE's control file for an inspection under its lock. The lock is taken as
// posters take it, with their attempts and pauses (about ten seconds); a file that
// cannot be opened for writing cannot hold it and is not read. False, with the
// reason in ERROR, when it cannot be opened or locked.
bool open_message_base(const std::string& base, OpenBase& open, std::string& error);
// Releases the lock and closes the control file.
void close_message_base(OpenBase& open);

// Calls EACH with every whole record of the file HANDLE and its index (from 0),
// reading from the start 512 records at a time, so that a control file of any
// length takes the same memory. False on a read failure.
bool for_each_control_record(int handle, const std::function<void(size_t, const uint8_t*)>& each);
uint16_t number_of(const uint8_t* record);

// BASE's control file as it stood under the posters' lock, for a reader that shows
// every record: copied into a temporary file, 512 records at a time, while the lock
// is held, and the lock given back and the control file closed once it is copied, so
// that the posters wait no longer however slowly the output is read, and a control
// file of any length takes the same memory. The copy goes with the object.
struct ControlCopy {
    std::string control_name;  // BASE\MESSAGE.CTL, as a DOS text
    int64_t length = 0;        // the bytes copied, a partial record included
    DosHandle file;            // the scratch file that holds the copy
    int handle() const { return file.get(); }
};
// False, with the reason in ERROR, when the control file cannot be opened, locked,
// read or copied.
bool copy_message_base(const std::string& base, ControlCopy& copy, std::string& error);

// Where a message's text lies and the block found there.
struct MessageText {
    std::string file;                // BASE\ZUMSGS\#####.MES, as a DOS text
    char marker = 0;                 // the digit of its block
    const TextBlock* block = nullptr;  // the first block under the marker; none: see problem
    std::string problem;             // why there is no block: the file or the block is missing
};

// The texts of a base's messages, read one text file at a time: the blocks of the
// file looked in last are kept, so that consecutive messages, ten of which share a
// file, cost one read of it; a block found stays valid until the next FIND.
class MessageTexts {
public:
    explicit MessageTexts(std::string base) : base_(std::move(base)) {}
    MessageText find(uint16_t number);

private:
    std::string base_;
    bool loaded_ = false;
    uint16_t file_number_ = 0;
    std::string unreadable_;  // why the loaded file could not be read; empty when it was
    std::vector<TextBlock> blocks_;
};
