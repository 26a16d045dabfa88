// A message base as the host and MEMOCAST leave it on disk: the control file's
// records and the marked blocks of the numbered message text files.
#pragma once

#include <cstdint>
#include <cstddef>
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

// Opens BASE's control file and reads all of it into CONTROL. The lock is taken as
// posters take it, with their attempts and pauses (about ten seconds); a file that
// cannot be opened for writing cannot hold it and is not read. False, with the
// reason in ERROR, when it cannot be opened, locked or read.
bool open_message_base(const std::string& base, OpenBase& open, std::string& control,
                       std::string& error);
// The same without the read, for a reader that streams the records itself.
bool open_message_base(const std::string& base, OpenBase& open, std::string& error);
// Releases the lock and closes the control file.
void close_message_base(OpenBase& open);

// The records of a control file's bytes: the whole ones, the INDEXth (from 0) and its
// number.
size_t whole_records(const std::string& control);
const uint8_t* record_at(const std::string& control, size_t index);
uint16_t number_of(const uint8_t* record);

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
