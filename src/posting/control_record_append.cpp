#include "posting/control_record_append.h"

#include <cstdio>
#include <cstring>

#include "host/error_reports.h"
#include "host/share_locks.h"
#include "host/whole_write.h"
#include "platform/dos_handle.h"
#include "posting/activity_log.h"
#include "posting/area_check.h"
#include "posting/message_posting.h"
#include "posting/message_text.h"
#include "run/run_end.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// A decimal number as the Net/Node id writes it: leading white space skipped, an
// optional sign, digits up to the first other character; no digits give 0.
int16_t NET_NUMBER(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return static_cast<int16_t>(negative ? -value : value);
}

// The privacy code counts by its first three characters, case ignored.
bool PRIVACY_IS(const std::string& SEC, const char* code) {
    std::string head = SEC.substr(0, 3);
    FARSTRUPR(head.data());
    return head == code;
}

[[noreturn]] void REFUSE(int16_t error, const std::string& suffix) {
    PRINT_ERRORS(error, suffix);
    END_RUN(99);
}

}  // namespace

void BUILD_RECORD_AND_CHECK_AREA(const RUN_CONTEXT& run, MESSAGE_POSTING& post) {
    const MESSAGE_DETAILS& m = run.message;
    uint8_t* MSG_REC = post.MSG_REC;
    std::memset(MSG_REC, 0, MSG_RECORD_SIZE);
    DOS_DATE_TIME now = DOS_NOW();
    post.MMDDYY = DATE_TEXT(now);
    post.HHMMSS = TIME_TEXT(now);
    PUT_TEXT_FIELD(MSG_REC + MSG_TIME, MSG_TIME_SIZE, post.HHMMSS.substr(0, 5));
    MSG_REC[MSG_WEEKDAY] = static_cast<uint8_t>(now.weekday + 1);
    PUT_TEXT_FIELD(MSG_REC + MSG_SENDER, MSG_NAME_SIZE, run.options.GOT_SLASH_R ? m.TO : m.FROM);
    PUT_TEXT_FIELD(MSG_REC + MSG_ADDRESSEE, MSG_NAME_SIZE, run.options.GOT_SLASH_R ? m.FROM : m.TO);
    PUT_TEXT_FIELD(MSG_REC + MSG_TOPIC, MSG_NAME_SIZE, m.ABOUT);
    MSG_REC[MSG_PERM_PRIV] = 1;

    int area = CHECK_MSG_AREA_TYPE(run);
    if (area == AREA_NETWORK) {
        if (m.NET.size() != 7) {
            std::printf("MEMOCAST: Net/Nodeid MUST be 7 characters %c\n", 7);
            END_RUN(99);
        }
        PUT_U16(MSG_REC + MSG_DEST_NET, static_cast<uint16_t>(NET_NUMBER(m.NET.substr(0, 3))));
        PUT_U16(MSG_REC + MSG_DEST_NODE, static_cast<uint16_t>(NET_NUMBER(m.NET.substr(4, 3))));
    }
    if (area == AREA_READ_ONLY) REFUSE(7, m.CTL_MSG_BASE);
    if (PRIVACY_IS(m.SEC, "PUB")) {
        if (area == AREA_PRIVATE_ONLY) REFUSE(8, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 0;
    } else if (PRIVACY_IS(m.SEC, "PRI")) {
        if (area == AREA_PUBLIC_ONLY) REFUSE(2, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 1;
    } else if (PRIVACY_IS(m.SEC, "NOK")) {
        if (area == AREA_PRIVATE_ONLY) REFUSE(8, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 2;
    }
    PUT_TEXT_FIELD(MSG_REC + MSG_DATE, MSG_DATE_SIZE, post.MMDDYY);
}

namespace {

// Ends the run on a refusal under the lock; unwinding unlocks and closes the
// control file.
[[noreturn]] void REFUSE_LOCKED(const std::string& text, const MESSAGE_POSTING& post) {
    PRINT_ERROR_LINE(text, post.ZUMAIL);
    END_RUN(99);
}

// Reads COUNT bytes at OFFSET of the control file; ends the run when it cannot.
void READ_CONTROL_BYTES(int FH, int64_t offset, uint8_t* bytes, int64_t count, const MESSAGE_POSTING& post) {
    if (DOS_SEEK(FH, offset, DOS_FROM_START) != offset ||
        DOS_READ(FH, bytes, static_cast<unsigned>(count)) != count)
        REFUSE_LOCKED("Unable to read =>", post);
}

// A poster ended while it appended its record leaves the record's first bytes at the
// end of the file: a live record numbered one after the last whole one. Only a piece
// that holds the deletion mark and the whole number can be told for one.
bool IS_CUT_OFF_APPEND(const uint8_t* piece, int64_t size, uint16_t last) {
    return size >= MSG_NUMBER + 2 && piece[MSG_DELETED] == 0 &&
           GET_U16(piece + MSG_NUMBER) == static_cast<uint16_t>(last + 1);
}

// What a posting does with a cut-off append after the last whole record: cuts it
// off, or, for a look that writes nothing, only counts on its being cut.
enum class CUT_OFF_APPEND { CUT, LEAVE };

// The number of the record that ends the control file (0 for an empty file), and
// the file's length, where the new record goes. A cut-off append after the last
// whole record is cut off under the lock, so that this message takes its number;
// any other piece of a record is damage that the run leaves alone.
uint16_t LAST_MESSAGE_NUMBER(int FH, const MESSAGE_POSTING& post, int64_t& length, CUT_OFF_APPEND tail) {
    length = DOS_FILE_LENGTH(FH);
    if (length < 0) REFUSE_LOCKED("Unable to read =>", post);
    const int64_t whole = length - length % MSG_RECORD_SIZE;
    uint8_t bytes[MSG_RECORD_SIZE];
    uint16_t last = 0;
    if (whole > 0) {
        READ_CONTROL_BYTES(FH, whole - MSG_RECORD_SIZE, bytes, MSG_RECORD_SIZE, post);
        last = GET_U16(bytes + MSG_NUMBER);
    }
    if (whole == length) return last;
    READ_CONTROL_BYTES(FH, whole, bytes, length - whole, post);
    if (!IS_CUT_OFF_APPEND(bytes, length - whole, last))
        REFUSE_LOCKED("Damaged, its length is not a whole number of 128-byte records =>", post);
    if (tail == CUT_OFF_APPEND::CUT && DOS_TRUNCATE(FH, whole) != 0) REFUSE_LOCKED(WRITE_FAILED_TEXT, post);
    length = whole;
    return last;
}


// The number the new message takes, read under the lock BASE_LOCK that this takes
// on the control file FH, with LENGTH set where its record goes.
uint16_t NUMBER_UNDER_LOCK(const RUN_CONTEXT& run, int FH, HELD_RANGE& base_lock, const MESSAGE_POSTING& post,
                           int64_t& length, CUT_OFF_APPEND tail) {
    if (!base_lock.LOCK(run.DOSSHARE, FH, 0, WHOLE_FILE, post.ZUMAIL, run.LOCK_WAIT_TELL)) END_RUN(99);
    uint16_t last = LAST_MESSAGE_NUMBER(FH, post, length, tail);
    if (last == MSG_NUMBER_MAX) REFUSE_LOCKED("Holds message number 65535, the last there can be =>", post);
    return static_cast<uint16_t>(last + 1);
}

}  // namespace

DOS_HANDLE OPEN_CONTROL_FILE(const std::string& base, std::string& ZUMAIL) {
    ZUMAIL = CONTROL_FILE_NAME(base);
    DOS_HANDLE FH(DOS_OPEN(ZUMAIL, DOS_READ_WRITE));
    if (!FH.is_open()) {
        PRINT_ERRORS(1, ZUMAIL);
        END_RUN(99);
    }
    return FH;
}

void CHECK_MESSAGE_CAN_BE_POSTED(const RUN_CONTEXT& run) {
    MESSAGE_POSTING post;
    DOS_HANDLE FH = OPEN_CONTROL_FILE(run.message.CTL_MSG_BASE, post.ZUMAIL);
    BUILD_RECORD_AND_CHECK_AREA(run, post);
    OPEN_MESSAGE_SOURCE(run);
}

void ADD_RECORD_TO_MESSAGE_CTL(const RUN_CONTEXT& run) {
    MESSAGE_POSTING post;
    DOS_HANDLE FH = OPEN_CONTROL_FILE(run.message.CTL_MSG_BASE, post.ZUMAIL);
    BUILD_RECORD_AND_CHECK_AREA(run, post);

    HELD_RANGE base_lock;
    int64_t length = 0;
    PUT_U16(post.MSG_REC + MSG_NUMBER,
            NUMBER_UNDER_LOCK(run, FH.get(), base_lock, post, length, CUT_OFF_APPEND::CUT));

    BUILD_NEXT_MESSAGE_ZU16(run, post);
    if (DOS_SEEK(FH.get(), length, DOS_FROM_START) != length ||
        !WRITE_WHOLE(FH.get(), post.MSG_REC, MSG_RECORD_SIZE)) {
        DOS_TRUNCATE(FH.get(), length);
        UNDO_MESSAGE_TEXT(post);
        REFUSE_LOCKED(WRITE_FAILED_TEXT, post);
    }
    WRITE_LOG_LINE(run, post);

    if (base_lock.RELEASE() != 0) END_RUN(99);
}

uint16_t NEXT_MESSAGE_NUMBER(const RUN_CONTEXT& run) {
    MESSAGE_POSTING post;
    DOS_HANDLE FH = OPEN_CONTROL_FILE(run.message.CTL_MSG_BASE, post.ZUMAIL);
    HELD_RANGE base_lock;
    int64_t length = 0;
    uint16_t number = NUMBER_UNDER_LOCK(run, FH.get(), base_lock, post, length, CUT_OFF_APPEND::LEAVE);
    if (base_lock.RELEASE() != 0) END_RUN(99);
    return number;
}
