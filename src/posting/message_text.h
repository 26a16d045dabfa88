// The message text writer: one marked block per message in BASE\ZUMSGS\#####.MES.
#pragma once

#include <cstdint>
#include <string>

extern int16_t FILE_NUMBER16;  // the text file's number for the current message
extern std::string TEXTMSG;    // its path
extern std::string MSG_SEP;    // the block marker: SOMID and the marker digit

// Appends the block of the message numbered in MSG_REC to its text file, with the
// addressee's placeholders replaced unless /F. Returns when the block is written
// whole; ends the run (99) otherwise, the text file as it was.
void BUILD_NEXT_MESSAGE_ZU16();
// Cuts the text file back to what it was before the block (removes it if the block
// created it); for a posting that fails after the block was written.
void UNDO_MESSAGE_TEXT();
