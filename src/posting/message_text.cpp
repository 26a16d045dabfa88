#include "posting/message_text.h"

#include <cstring>

#include "host/error_reports.h"
#include "host/text_blocks.h"
#include "host/text_limits.h"
#include "host/whole_write.h"
#include "platform/dos_handle.h"
#include "run/run_end.h"
#include "support/byte_image.h"

namespace {

const char dropped_line[] = "In a message to ";

// One piece of the source text as the block carries it: the placeholders of
// "%F", "%RF", "%XF", "%R", "%X" replaced unless /F; empty when the piece is dropped.
std::string message_text_piece(const RunContext& run, std::string piece) {
    if (!run.options.GOT_SLASH_F) {
        const LookupResult& u = run.lookup;
        const std::pair<const char*, const std::string*> placeholders[] = {
            {"%F", &run.caller.FNAME}, {"%RF", &u.U_RF}, {"%XF", &u.U_XF}, {"%R", &u.U_R}, {"%X", &u.U_X}};
        for (const auto& [marker, value] : placeholders) {
            size_t at = piece.find(marker);
            if (at != std::string::npos) piece = piece.substr(0, at) + *value + "\n";
        }
    }
    if (piece.compare(0, std::strlen(dropped_line), dropped_line) == 0) return "";
    return piece;
}

// A piece as far as its first NUL byte, which ends a text; the piece's line end is
// kept, so that the next line is not joined to the cut one.
std::string piece_up_to_nul(const char* piece, int length) {
    std::string text(piece);
    if (static_cast<int>(text.size()) < length && piece[length - 1] == '\n') text += '\n';
    return text;
}

// The message's text file, opened for reading and writing: the one there is, else
// one made new; only a file this posting made may be removed again on a failure.
DosHandle open_text_file(MessagePosting& post) {
    DosHandle text(dos_open(post.TEXTMSG, dos_read_write));
    if (!text.is_open()) {
        text = DosHandle(dos_create_new(post.TEXTMSG));
        post.textmsg_created = text.is_open();
    }
    if (!text.is_open()) {
        print_open_error(1, post.TEXTMSG);
        end_run(99);
    }
    return text;
}

// Blocks under this message's marker or a later one belong to numbers that no record
// holds: a poster ended between its block and its record left them. A reader takes
// the first block under a marker, so they are cut off before the new block goes in,
// under the base's lock, lest a dead posting's text show under this message.
// Returns the length kept, with the handle placed at its end; -1 when unknown.
int64_t keep_recorded_texts(int handle, const std::string& TEXTMSG, char marker) {
    std::string bytes;
    if (dos_seek(handle, 0, dos_from_start) != 0 || !read_rest(handle, bytes)) {
        PRINT_ERRORS(1, TEXTMSG);
        end_run(99);
    }
    int64_t keep = end_of_recorded_texts(bytes, marker);
    if (keep < static_cast<int64_t>(bytes.size()) && dos_truncate(handle, keep) != 0) {
        print_error_line(write_failed_text, TEXTMSG);
        end_run(99);
    }
    return dos_seek(handle, keep, dos_from_start) == keep ? keep : -1;
}

}  // namespace

DosTextHandle open_message_source(const RunContext& run) {
    DosTextHandle source(text_open_read(run.message.CTL_TEXT_FILE, message_source_most_bytes));
    if (!source) {
        print_open_error(1, run.message.CTL_TEXT_FILE);
        end_run(99);
    }
    return source;
}

std::string build_message_block(const RunContext& run, MessagePosting& post) {
    DosTextHandle source = open_message_source(run);
    MessageTextPlace place = text_place_of(get_u16(post.MSG_REC + MSG_NUMBER));
    post.MSG_SEP = std::string(SOMID) + place.marker_digit;
    post.TEXTMSG = message_text_file_name(run.message.CTL_MSG_BASE, place.file_number);

    std::string block = "\n" + post.MSG_SEP + "\n";
    char piece[piece_buffer];
    int length = 0;
    while (text_gets(piece, piece_buffer, source.get(), &length)) {
        std::string carried = message_text_piece(run, piece_up_to_nul(piece, length));
        // A line that begins with the marker's first byte would end the message
        // there for every reader and start a forged one.
        if (!carried.empty() && carried[0] == SOMID[0] && block.back() == '\n') carried[0] = ' ';
        block += carried;
    }
    return dos_text_image(block);
}

void BUILD_NEXT_MESSAGE_ZU16(const RunContext& run, MessagePosting& post) {
    // The whole block is built first and written in one go, so that a failure can
    // leave the text file as it was.
    const std::string block = build_message_block(run, post);
    const char marker = post.MSG_SEP.back();

    DosHandle text = open_text_file(post);
    post.textmsg_length_before =
        post.textmsg_created ? 0 : keep_recorded_texts(text.get(), post.TEXTMSG, marker);
    bool known = post.textmsg_length_before >= 0;
    // The block is on the disk before its record is appended, so that a power loss
    // cannot leave a record whose text never reached it; the new file's name too,
    // as far as the file system lets its directory be flushed.
    bool whole = known && write_whole(text.get(), block) && dos_commit(text.get()) == 0;
    if (whole && post.textmsg_created) dos_commit_entry(post.TEXTMSG);
    text.close();
    if (!whole) {
        if (known) undo_message_text(post);
        print_error_line(write_failed_text, post.TEXTMSG);
        end_run(99);
    }
}

void undo_message_text(const MessagePosting& post) {
    if (post.textmsg_created) {
        dos_delete(post.TEXTMSG);
        return;
    }
    DosHandle text(dos_open(post.TEXTMSG, dos_write_only));
    if (text.is_open()) dos_truncate(text.get(), post.textmsg_length_before);
}
