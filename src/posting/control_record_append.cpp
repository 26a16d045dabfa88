#include "posting/control_record_append.h"

#include <cstdio>
#include <cstring>

#include "driver/activity_log.h"
#include "driver/error_reports.h"
#include "driver/run_options.h"
#include "driver/share_locks.h"
#include "platform/dos_console.h"
#include "platform/dos_file.h"
#include "posting/area_check.h"
#include "posting/message_details.h"
#include "posting/message_text.h"
#include "posting/whole_write.h"
#include "support/byte_image.h"
#include "support/futil.h"

std::string MMDDYY;
std::string HHMMSS;
std::string ZUMAIL;
int FH = -1;
uint8_t MSG_REC[MSG_RECORD_SIZE];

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
bool PRIVACY_IS(const char* code) {
    std::string head = SEC.substr(0, 3);
    FARSTRUPR(head.data());
    return head == code;
}

[[noreturn]] void REFUSE(int16_t error, const std::string& suffix) {
    PRINT_ERRORS(error, suffix);
    DOS_CLOSE(FH);
    END_RUN(99);
}

// Steps before the lock: the record's fields and the tests that can refuse the message.
void BUILD_RECORD_AND_CHECK_AREA() {
    std::memset(MSG_REC, 0, sizeof MSG_REC);
    DOS_DATE_TIME now = DOS_NOW();
    MMDDYY = DATE_TEXT(now);
    HHMMSS = TIME_TEXT(now);
    PUT_TEXT_FIELD(MSG_REC + MSG_TIME, MSG_TIME_SIZE, HHMMSS.substr(0, 5));
    MSG_REC[MSG_WEEKDAY] = static_cast<uint8_t>(now.weekday + 1);
    PUT_TEXT_FIELD(MSG_REC + MSG_SENDER, MSG_NAME_SIZE, GOT_SLASH_R ? TO : FROM);
    PUT_TEXT_FIELD(MSG_REC + MSG_ADDRESSEE, MSG_NAME_SIZE, GOT_SLASH_R ? FROM : TO);
    PUT_TEXT_FIELD(MSG_REC + MSG_TOPIC, MSG_NAME_SIZE, ABOUT);
    MSG_REC[MSG_PERM_PRIV] = 1;

    int area = CHECK_MSG_AREA_TYPE();
    if (area == AREA_NETWORK) {
        if (NET.size() != 7) {
            std::printf("MEMOCAST: Net/Nodeid MUST be 7 characters %c\n", 7);
            DOS_CLOSE(FH);
            END_RUN(99);
        }
        PUT_U16(MSG_REC + MSG_DEST_NET, static_cast<uint16_t>(NET_NUMBER(NET.substr(0, 3))));
        PUT_U16(MSG_REC + MSG_DEST_NODE, static_cast<uint16_t>(NET_NUMBER(NET.substr(4, 3))));
    }
    if (area == AREA_READ_ONLY) REFUSE(7, CTL_MSG_BASE);
    if (PRIVACY_IS("PUB")) {
        if (area == AREA_PRIVATE_ONLY) REFUSE(8, CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 0;
    } else if (PRIVACY_IS("PRI")) {
        if (area == AREA_PUBLIC_ONLY) REFUSE(2, CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 1;
    } else if (PRIVACY_IS("NOK")) {
        if (area == AREA_PRIVATE_ONLY) REFUSE(8, CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 2;
    }
    PUT_TEXT_FIELD(MSG_REC + MSG_DATE, MSG_DATE_SIZE, MMDDYY);
}

// Ends the run on a refusal under the lock, unlocking and closing the control file first.
[[noreturn]] void REFUSE_LOCKED(const std::string& text) {
    PRINT_ERROR_LINE(text, ZUMAIL);
    UNLOCKFILE(FH, 0, WHOLE_FILE, ZUMAIL);
    DOS_CLOSE(FH);
    END_RUN(99);
}

// The number of the record that ends the control file (0 for an empty file), and
// the file's length, where the new record goes.
uint16_t LAST_MESSAGE_NUMBER(int64_t& length) {
    length = DOS_FILE_LENGTH(FH);
    if (length < 0) REFUSE_LOCKED("Unable to read =>");
    if (length % MSG_RECORD_SIZE != 0)
        REFUSE_LOCKED("Damaged, its length is not a whole number of 128-byte records =>");
    if (length == 0) return 0;
    uint8_t last[MSG_RECORD_SIZE];
    if (DOS_SEEK(FH, length - MSG_RECORD_SIZE, DOS_FROM_START) < 0 ||
        DOS_READ(FH, last, MSG_RECORD_SIZE) != MSG_RECORD_SIZE)
        REFUSE_LOCKED("Unable to read =>");
    return GET_U16(last + MSG_NUMBER);
}

}  // namespace

void ADD_RECORD_TO_MESSAGE_CTL() {
    ZUMAIL = CONTROL_FILE_NAME(CTL_MSG_BASE);
    FH = DOS_OPEN(ZUMAIL, DOS_READ_WRITE);
    if (FH < 0) {
        PRINT_ERRORS(1, ZUMAIL);
        END_RUN(99);
    }
    BUILD_RECORD_AND_CHECK_AREA();

    if (LOCKFILE(FH, 0, WHOLE_FILE, ZUMAIL) != 0) {
        DOS_CLOSE(FH);
        END_RUN(99);
    }
    int64_t length = 0;
    uint16_t last = LAST_MESSAGE_NUMBER(length);
    if (last == MSG_NUMBER_MAX) REFUSE_LOCKED("Holds message number 65535, the last there can be =>");
    PUT_U16(MSG_REC + MSG_NUMBER, static_cast<uint16_t>(last + 1));

    BUILD_NEXT_MESSAGE_ZU16();
    if (DOS_SEEK(FH, length, DOS_FROM_START) != length || !WRITE_WHOLE(FH, MSG_REC, sizeof MSG_REC)) {
        DOS_TRUNCATE(FH, length);
        UNDO_MESSAGE_TEXT();
        REFUSE_LOCKED(WRITE_FAILED_TEXT);
    }
    WRITE_LOG_LINE();

    if (UNLOCKFILE(FH, 0, WHOLE_FILE, ZUMAIL) != 0) END_RUN(99);
    DOS_CLOSE(FH);
    FH = -1;
}
