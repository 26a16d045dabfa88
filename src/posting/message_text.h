// The message text writer: one marked block per message in BASE\ZUMSGS\#####.MES.
#pragma once

#include <set>
#include <string>

#include "platform/dos_handle.h"
#include "posting/message_posting.h"
#include "run/run_context.h"

// The group's text file, opened for reading (or the run's text given in memory);
// ends the run (99) when it cannot be.
DosTextHandle open_message_source(const RunContext& run);
// The source texts of a batch's messages: the last one read is kept, so that a text
// file that consecutive messages take is read once for them, and a batch of many
// texts (each up to the bound of a text, 16 MB) holds only one of them at a time.
class MessageSources {
public:
    // The text of RUN's message, as open_message_source gives it; ends the run (99)
    // when it cannot be read.
    const std::string& text_of(const RunContext& run);

    // The lines of RUN's block after its marker line: the last ones made are kept
    // while the text and the values of its placeholders stay the same, so that
    // messages of one text to one addressee build them once.
    const std::string& body_of(const RunContext& run);

private:
    bool body_fits(const RunContext& run) const;

    std::string name_;  // the text file that TEXT_ holds, empty for none
    std::string text_;
    bool body_made_ = false;                 // BODY_ was made from the text at hand
    const std::string* body_source_ = nullptr;  // the run's text in memory it was made of
    int16_t body_f_ = 0;                     // /F as it was made
    std::string body_values_[5];             // %F, %RF, %XF, %R, %X as it was made
    std::string body_;
};
// The block of the message numbered in POST.MSG_REC, bytes as its text file takes
// them (CR LF line ends): the marker line, then the text file's lines with the
// addressee's placeholders replaced unless /F and the left-out lines gone. Sets
// POST.TEXTMSG and POST.MSG_SEP; ends the run (99) when the text file cannot be read.
std::string build_message_block(const RunContext& run, MessagePosting& post);
// The same with the source text taken from SOURCES.
std::string build_message_block(const RunContext& run, MessagePosting& post, MessageSources& sources);
// Reads the text file open as HANDLE, POST.TEXTMSG, and notes in POST what the
// posting keeps of it, the markers of the blocks kept, and the bytes after that which
// no record holds (HELD: the marker digits that the control file's records give this
// file). Writes nothing; ends the run (99) when the file cannot be read or when a
// block under the new message's marker would stay (check_marker_free).
void find_unheld_texts(int handle, MessagePosting& post, const std::set<char>& held);
// Ends the run (99) when a block that the text file POST.TEXTMSG keeps is under
// MARKER: a reader would show it in the place of the message that takes it.
void check_marker_free(const MessagePosting& post, char marker);
// The text file POST.TEXTMSG opened for the blocks of one or more messages: the file
// there is, with what find_unheld_texts notes (HELD as it takes it), else one made
// new. Ends the run (99) when it can be neither opened nor made, or is damaged.
DosHandle open_text_for_blocks(MessagePosting& post, const std::set<char>& held);
// Appends BLOCKS, the blocks of consecutive messages built by build_message_block, to
// the text file open as TEXT, POST.TEXTMSG, after cutting off the blocks that no
// record holds (a killed poster's), in one positioned write; commit_message_text
// flushes them. Ends the run (99) when they cannot be written whole, as
// refuse_text_write does.
void BUILD_NEXT_MESSAGE_ZU16(DosHandle& text, MessagePosting& post, const std::string& blocks);
// Flushes the blocks that BUILD_NEXT_MESSAGE_ZU16 wrote into TEXT and closes it (the
// caller flushes a new file's directory); ends the run (99) when the flush fails, as
// refuse_text_write does.
void commit_message_text(DosHandle& text, const MessagePosting& post);
// Closes TEXT, puts the text file back as it was and ends the run (99) saying that
// its blocks could not be written (or, when even that cannot be written, that what no
// record held was cut off).
[[noreturn]] void refuse_text_write(DosHandle& text, const MessagePosting& post);
// Cuts off the blocks in the text files of BASE after FILE_NUMBER, whose numbers no
// record holds yet, in each file there is in turn up to the first one missing. A hold
// killed or cut by a power loss before its records reached the disk leaves its blocks
// in files that the next postings do not open until their numbers come, and a power
// loss may have kept a later file's blocks and lost an earlier one's, so every file
// after the last one is looked at, whatever the one before it held. They show to no
// reader; a failure leaves them, and nothing ends the run.
void cut_blocks_after(const std::string& base, uint16_t file_number);
// Puts the text file back as it was before the block (removes it if the block
// created it); for a posting that fails after the block was written. False when it
// cannot.
bool undo_message_text(const MessagePosting& post);
