// The message text writer: one marked block per message in BASE\ZUMSGS\#####.MES.
#pragma once

#include <string>

#include "platform/dos_handle.h"
#include "posting/message_posting.h"
#include "run/run_context.h"

// The group's text file, opened for reading; ends the run (99) when it cannot be.
DosTextHandle open_message_source(const RunContext& run);
// The block of the message numbered in POST.MSG_REC, bytes as its text file takes
// them (CR LF line ends): the marker line, then the text file's lines with the
// addressee's placeholders replaced unless /F and the left-out lines gone. Sets
// POST.TEXTMSG and POST.MSG_SEP; ends the run (99) when the text file cannot be read.
std::string build_message_block(const RunContext& run, MessagePosting& post);
// Appends the block of the message numbered in POST.MSG_REC to its text file, with
// the addressee's placeholders replaced unless /F, and notes in POST which file took
// it and what that file was before. Returns when the block is written whole; ends
// the run (99) otherwise, the text file as it was.
void BUILD_NEXT_MESSAGE_ZU16(const RunContext& run, MessagePosting& post);
// Cuts the text file back to what it was before the block (removes it if the block
// created it); for a posting that fails after the block was written.
void undo_message_text(const MessagePosting& post);
