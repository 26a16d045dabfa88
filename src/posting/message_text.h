// The message text writer: one marked block per message in BASE\ZUMSGS\#####.MES.
#pragma once

#include <set>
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
// Reads the text file open as HANDLE, POST.TEXTMSG, and notes in POST what the
// posting keeps of it and the bytes after that which no record holds (HELD: the
// marker digits that the control file's records give this file). Writes nothing;
// ends the run (99) when the file cannot be read or when a block under the new
// message's marker would stay (a reader would show it in the message's place).
void find_unheld_texts(int handle, MessagePosting& post, const std::set<char>& held);
// Appends the block of the message numbered in POST.MSG_REC to its text file, with
// the addressee's placeholders replaced unless /F, after cutting off the blocks that
// no record holds (a killed poster's), and notes in POST which file took it and what
// that file was before. Returns when the block is written whole and flushed; ends the
// run (99) otherwise, the text file as it was (or, when even that cannot be written,
// saying that what no record held was cut off).
void BUILD_NEXT_MESSAGE_ZU16(const RunContext& run, MessagePosting& post, const std::set<char>& held);
// Puts the text file back as it was before the block (removes it if the block
// created it); for a posting that fails after the block was written. False when it
// cannot.
bool undo_message_text(const MessagePosting& post);
