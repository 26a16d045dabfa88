#include "posting/message_text.h"

#include <cstring>

#include "host/error_reports.h"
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

}  // namespace

void BUILD_NEXT_MESSAGE_ZU16(const RUN_CONTEXT& run, MESSAGE_POSTING& post) {
    DOS_TEXT_HANDLE source(TEXT_OPEN_READ(run.message.CTL_TEXT_FILE));
    if (!source) {
        PRINT_ERRORS(1, run.message.CTL_TEXT_FILE);
        END_RUN(99);
    }
    MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(GET_U16(post.MSG_REC + MSG_NUMBER));
    post.MSG_SEP = std::string(SOMID) + place.marker_digit;
    post.TEXTMSG = MESSAGE_TEXT_FILE_NAME(run.message.CTL_MSG_BASE, place.file_number);

    // The whole block is built first and written in one go, so that a failure can
    // leave the text file as it was.
    std::string block = "\n" + post.MSG_SEP + "\n";
    char piece[PIECE_BUFFER];
    while (TEXT_GETS(piece, PIECE_BUFFER, source.get())) {
        std::string carried = MESSAGE_TEXT_PIECE(run, piece);
        // A line that begins with the marker's first byte would end the message
        // there for every reader and start a forged one.
        if (!carried.empty() && carried[0] == SOMID[0] && block.back() == '\n') carried[0] = ' ';
        block += carried;
    }
    source.reset();

    // Only a file that this posting made itself may be removed again on a failure.
    DOS_HANDLE text(DOS_CREATE_NEW(post.TEXTMSG));
    post.TEXTMSG_CREATED = text.is_open();
    if (!post.TEXTMSG_CREATED) text = DOS_HANDLE(DOS_OPEN_APPEND(post.TEXTMSG));
    if (!text.is_open()) {
        PRINT_ERRORS(1, post.TEXTMSG);
        END_RUN(99);
    }
    post.TEXTMSG_LENGTH_BEFORE = post.TEXTMSG_CREATED ? 0 : DOS_FILE_LENGTH(text.get());
    bool known = post.TEXTMSG_LENGTH_BEFORE >= 0;
    bool whole = known && WRITE_WHOLE(text.get(), DOS_TEXT_IMAGE(block));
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
