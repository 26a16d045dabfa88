#include "posting/message_text.h"

#include <cstring>

#include "driver/error_reports.h"
#include "driver/host_paths.h"
#include "driver/run_options.h"
#include "platform/dos_console.h"
#include "platform/dos_file.h"
#include "platform/dos_text.h"
#include "posting/control_record_append.h"
#include "posting/message_details.h"
#include "posting/message_record.h"
#include "posting/whole_write.h"
#include "support/byte_image.h"
#include "users/find_user.h"

int16_t FILE_NUMBER16 = 0;
std::string TEXTMSG;
std::string MSG_SEP;

namespace {

// What the text file was before this block: absent, or its length.
bool TEXTMSG_CREATED = false;
int64_t TEXTMSG_LENGTH_BEFORE = 0;

const char DROPPED_LINE[] = "In a message to ";

// One piece of the source text as the block carries it: the placeholders of
// "%F", "%RF", "%XF", "%R", "%X" replaced unless /F; empty when the piece is dropped.
std::string MESSAGE_TEXT_PIECE(std::string piece) {
    if (!GOT_SLASH_F) {
        const std::pair<const char*, const std::string*> placeholders[] = {
            {"%F", &FNAME}, {"%RF", &U_RF}, {"%XF", &U_XF}, {"%R", &U_R}, {"%X", &U_X}};
        for (const auto& [marker, value] : placeholders) {
            size_t at = piece.find(marker);
            if (at != std::string::npos) piece = piece.substr(0, at) + *value + "\n";
        }
    }
    if (piece.compare(0, std::strlen(DROPPED_LINE), DROPPED_LINE) == 0) return "";
    return piece;
}

}  // namespace

void BUILD_NEXT_MESSAGE_ZU16() {
    DOS_TEXT_FILE* source = TEXT_OPEN_READ(CTL_TEXT_FILE);
    if (!source) {
        PRINT_ERRORS(1, CTL_TEXT_FILE);
        DOS_CLOSE(FH);
        END_RUN(99);
    }
    MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(GET_U16(MSG_REC + MSG_NUMBER));
    FILE_NUMBER16 = static_cast<int16_t>(place.file_number);
    MSG_SEP = std::string(SOMID) + place.marker_digit;
    TEXTMSG = MESSAGE_TEXT_FILE_NAME(CTL_MSG_BASE, place.file_number);

    // The whole block is built first and written in one go, so that a failure can
    // leave the text file as it was.
    std::string block = "\n" + MSG_SEP + "\n";
    char piece[PIECE_BUFFER];
    while (TEXT_GETS(piece, PIECE_BUFFER, source)) block += MESSAGE_TEXT_PIECE(piece);
    TEXT_CLOSE(source);

    // Only a file that this posting made itself may be removed again on a failure.
    int text = DOS_CREATE_NEW(TEXTMSG);
    TEXTMSG_CREATED = text >= 0;
    if (!TEXTMSG_CREATED) text = DOS_OPEN_APPEND(TEXTMSG);
    if (text < 0) {
        PRINT_ERRORS(1, TEXTMSG);
        END_RUN(99);
    }
    TEXTMSG_LENGTH_BEFORE = TEXTMSG_CREATED ? 0 : DOS_FILE_LENGTH(text);
    bool known = TEXTMSG_LENGTH_BEFORE >= 0;
    bool whole = known && WRITE_WHOLE(text, DOS_TEXT_IMAGE(block));
    DOS_CLOSE(text);
    if (!whole) {
        if (known) UNDO_MESSAGE_TEXT();
        PRINT_ERROR_LINE(WRITE_FAILED_TEXT, TEXTMSG);
        END_RUN(99);
    }
}

void UNDO_MESSAGE_TEXT() {
    if (TEXTMSG_CREATED) {
        DOS_DELETE(TEXTMSG);
        return;
    }
    int text = DOS_OPEN(TEXTMSG, DOS_WRITE_ONLY);
    if (text < 0) return;
    DOS_TRUNCATE(text, TEXTMSG_LENGTH_BEFORE);
    DOS_CLOSE(text);
}
