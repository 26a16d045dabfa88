#include "posting/message_text.h"

#include <cstring>

#include "host/error_reports.h"
#include "host/text_blocks.h"
#include "host/whole_write.h"
#include "platform/dos_handle.h"
#include "run/run_end.h"
#include "support/byte_image.h"

namespace {

const char DROPPED_LINE[] = "In a message to ";

// One piece of the source text as the block carries it: the placeholders of
// "%F", "%RF", "%XF", "%R", "%X" replaced unless /F; empty when the piece is dropped.
std::string MESSAGE_TEXT_PIECE(const RUN_CONTEXT& run, std::string piece) {
    if (!run.options.GOT_SLASH_F) {
        const LOOKUP_RESULT& u = run.lookup;
        const std::pair<const char*, const std::string*> placeholders[] = {
            {"%F", &run.caller.FNAME}, {"%RF", &u.U_RF}, {"%XF", &u.U_XF}, {"%R", &u.U_R}, {"%X", &u.U_X}};
        for (const auto& [marker, value] : placeholders) {
            size_t at = piece.find(marker);
            if (at != std::string::npos) piece = piece.substr(0, at) + *value + "\n";
        }
    }
    if (piece.compare(0, std::strlen(DROPPED_LINE), DROPPED_LINE) == 0) return "";
    return piece;
}

// A piece as far as its first NUL byte, which ends a text; the piece's line end is
// kept, so that the next line is not joined to the cut one.
std::string PIECE_UP_TO_NUL(const char* piece, int length) {
    std::string text(piece);
    if (static_cast<int>(text.size()) < length && piece[length - 1] == '\n') text += '\n';
    return text;
}

// The message's text file, opened for reading and writing: the one there is, else
// one made new; only a file this posting made may be removed again on a failure.
DOS_HANDLE OPEN_TEXT_FILE(MESSAGE_POSTING& post) {
    DOS_HANDLE text(DOS_OPEN(post.TEXTMSG, DOS_READ_WRITE));
    if (!text.is_open()) {
        text = DOS_HANDLE(DOS_CREATE_NEW(post.TEXTMSG));
        post.TEXTMSG_CREATED = text.is_open();
    }
    if (!text.is_open()) {
        PRINT_ERRORS(1, post.TEXTMSG);
        END_RUN(99);
    }
    return text;
}

// Blocks under this message's marker or a later one belong to numbers that no record
// holds: a poster ended between its block and its record left them. A reader takes
// the first block under a marker, so they are cut off before the new block goes in,
// under the base's lock, lest a dead posting's text show under this message.
// Returns the length kept, with the handle placed at its end; -1 when unknown.
int64_t KEEP_RECORDED_TEXTS(int handle, const std::string& TEXTMSG, char marker) {
    std::string bytes;
    if (DOS_SEEK(handle, 0, DOS_FROM_START) != 0 || !READ_REST(handle, bytes)) {
        PRINT_ERRORS(1, TEXTMSG);
        END_RUN(99);
    }
    int64_t keep = END_OF_RECORDED_TEXTS(bytes, marker);
    if (keep < static_cast<int64_t>(bytes.size()) && DOS_TRUNCATE(handle, keep) != 0) {
        PRINT_ERROR_LINE(WRITE_FAILED_TEXT, TEXTMSG);
        END_RUN(99);
    }
    return DOS_SEEK(handle, keep, DOS_FROM_START) == keep ? keep : -1;
}

}  // namespace

DOS_TEXT_HANDLE OPEN_MESSAGE_SOURCE(const RUN_CONTEXT& run) {
    DOS_TEXT_HANDLE source(TEXT_OPEN_READ(run.message.CTL_TEXT_FILE));
    if (!source) {
        PRINT_ERRORS(1, run.message.CTL_TEXT_FILE);
        END_RUN(99);
    }
    return source;
}

std::string BUILD_MESSAGE_BLOCK(const RUN_CONTEXT& run, MESSAGE_POSTING& post) {
    DOS_TEXT_HANDLE source = OPEN_MESSAGE_SOURCE(run);
    MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(GET_U16(post.MSG_REC + MSG_NUMBER));
    post.MSG_SEP = std::string(SOMID) + place.marker_digit;
    post.TEXTMSG = MESSAGE_TEXT_FILE_NAME(run.message.CTL_MSG_BASE, place.file_number);

    std::string block = "\n" + post.MSG_SEP + "\n";
    char piece[PIECE_BUFFER];
    int length = 0;
    while (TEXT_GETS(piece, PIECE_BUFFER, source.get(), &length)) {
        std::string carried = MESSAGE_TEXT_PIECE(run, PIECE_UP_TO_NUL(piece, length));
        // A line that begins with the marker's first byte would end the message
        // there for every reader and start a forged one.
        if (!carried.empty() && carried[0] == SOMID[0] && block.back() == '\n') carried[0] = ' ';
        block += carried;
    }
    return DOS_TEXT_IMAGE(block);
}

void BUILD_NEXT_MESSAGE_ZU16(const RUN_CONTEXT& run, MESSAGE_POSTING& post) {
    // The whole block is built first and written in one go, so that a failure can
    // leave the text file as it was.
    const std::string block = BUILD_MESSAGE_BLOCK(run, post);
    const char marker = post.MSG_SEP.back();

    DOS_HANDLE text = OPEN_TEXT_FILE(post);
    post.TEXTMSG_LENGTH_BEFORE =
        post.TEXTMSG_CREATED ? 0 : KEEP_RECORDED_TEXTS(text.get(), post.TEXTMSG, marker);
    bool known = post.TEXTMSG_LENGTH_BEFORE >= 0;
    // The block is on the disk before its record is appended, so that a power loss
    // cannot leave a record whose text never reached it; the new file's name too,
    // as far as the file system lets its directory be flushed.
    bool whole = known && WRITE_WHOLE(text.get(), block) && DOS_COMMIT(text.get()) == 0;
    if (whole && post.TEXTMSG_CREATED) DOS_COMMIT_ENTRY(post.TEXTMSG);
    text.CLOSE();
    if (!whole) {
        if (known) UNDO_MESSAGE_TEXT(post);
        PRINT_ERROR_LINE(WRITE_FAILED_TEXT, post.TEXTMSG);
        END_RUN(99);
    }
}

void UNDO_MESSAGE_TEXT(const MESSAGE_POSTING& post) {
    if (post.TEXTMSG_CREATED) {
        DOS_DELETE(post.TEXTMSG);
        return;
    }
    DOS_HANDLE text(DOS_OPEN(post.TEXTMSG, DOS_WRITE_ONLY));
    if (text.is_open()) DOS_TRUNCATE(text.get(), post.TEXTMSG_LENGTH_BEFORE);
}
