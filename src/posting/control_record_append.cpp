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
int16_t net_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return static_cast<int16_t>(negative ? -value : value);
}

// The privacy code counts by its first three characters, case ignored.
bool privacy_is(const std::string& SEC, const char* code) {
    std::string head = SEC.substr(0, 3);
    FARSTRUPR(head.data());
    return head == code;
}

[[noreturn]] void refuse(int16_t error, const std::string& suffix) {
    PRINT_ERRORS(error, suffix);
    end_run(99);
}

}  // namespace

void build_record_and_check_area(const RunContext& run, MessagePosting& post) {
    const MessageDetails& m = run.message;
    uint8_t* MSG_REC = post.MSG_REC;
    std::memset(MSG_REC, 0, msg_record_size);
    DosDateTime now = dos_now();
    post.MMDDYY = date_text(now);
    post.HHMMSS = time_text(now);
    put_text_field(MSG_REC + MSG_TIME, msg_time_size, post.HHMMSS.substr(0, 5));
    MSG_REC[MSG_WEEKDAY] = static_cast<uint8_t>(now.weekday + 1);
    put_text_field(MSG_REC + MSG_SENDER, msg_name_size, run.options.GOT_SLASH_R ? m.TO : m.FROM);
    put_text_field(MSG_REC + MSG_ADDRESSEE, msg_name_size, run.options.GOT_SLASH_R ? m.FROM : m.TO);
    put_text_field(MSG_REC + MSG_TOPIC, msg_name_size, m.ABOUT);
    MSG_REC[MSG_PERM_PRIV] = 1;

    int area = CHECK_MSG_AREA_TYPE(run);
    if (area == area_network) {
        if (m.NET.size() != 7) {
            std::printf("MEMOCAST: Net/Nodeid MUST be 7 characters %c\n", 7);
            end_run(99);
        }
        put_u16(MSG_REC + MSG_DEST_NET, static_cast<uint16_t>(net_number(m.NET.substr(0, 3))));
        put_u16(MSG_REC + MSG_DEST_NODE, static_cast<uint16_t>(net_number(m.NET.substr(4, 3))));
    }
    if (area == area_read_only) refuse(7, m.CTL_MSG_BASE);
    if (privacy_is(m.SEC, "PUB")) {
        if (area == area_private_only) refuse(8, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 0;
    } else if (privacy_is(m.SEC, "PRI")) {
        if (area == area_public_only) refuse(2, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 1;
    } else if (privacy_is(m.SEC, "NOK")) {
        if (area == area_private_only) refuse(8, m.CTL_MSG_BASE);
        MSG_REC[MSG_PERM_PRIV] = 2;
    }
    put_text_field(MSG_REC + MSG_DATE, msg_date_size, post.MMDDYY);
}

namespace {

// Ends the run on a refusal under the lock; unwinding unlocks and closes the
// control file.
[[noreturn]] void refuse_locked(const std::string& text, const MessagePosting& post) {
    print_error_line(text, post.ZUMAIL);
    end_run(99);
}

// Reads COUNT bytes at OFFSET of the control file; ends the run when it cannot.
void read_control_bytes(int FH, int64_t offset, uint8_t* bytes, int64_t count, const MessagePosting& post) {
    if (dos_seek(FH, offset, dos_from_start) != offset ||
        dos_read(FH, bytes, static_cast<unsigned>(count)) != count)
        refuse_locked("Unable to read =>", post);
}

// A poster ended while it appended its record leaves the record's first bytes at the
// end of the file: a live record numbered one after the last whole one. Only a piece
// that holds the deletion mark and the whole number can be told for one.
bool is_cut_off_append(const uint8_t* piece, int64_t size, uint16_t last) {
    return size >= MSG_NUMBER + 2 && piece[MSG_DELETED] == 0 &&
           get_u16(piece + MSG_NUMBER) == static_cast<uint16_t>(last + 1);
}

// What a posting does with a cut-off append after the last whole record: cuts it
// off, or, for a look that writes nothing, only counts on its being cut.
enum class CutOffAppend { cut, leave };

// The number of the record that ends the control file (0 for an empty file), and
// the file's length, where the new record goes. A cut-off append after the last
// whole record is cut off under the lock, so that this message takes its number;
// any other piece of a record is damage that the run leaves alone.
uint16_t last_message_number(int FH, const MessagePosting& post, int64_t& length, CutOffAppend tail) {
    length = dos_file_length(FH);
    if (length < 0) refuse_locked("Unable to read =>", post);
    const int64_t whole = length - length % msg_record_size;
    uint8_t bytes[msg_record_size];
    uint16_t last = 0;
    if (whole > 0) {
        read_control_bytes(FH, whole - msg_record_size, bytes, msg_record_size, post);
        last = get_u16(bytes + MSG_NUMBER);
    }
    if (whole == length) return last;
    read_control_bytes(FH, whole, bytes, length - whole, post);
    if (!is_cut_off_append(bytes, length - whole, last))
        refuse_locked("Damaged, its length is not a whole number of 128-byte records =>", post);
    if (tail == CutOffAppend::cut && dos_truncate(FH, whole) != 0) refuse_locked(write_failed_text, post);
    length = whole;
    return last;
}


// The number the new message takes, read under the lock BASE_LOCK that this takes
// on the control file FH, with LENGTH set where its record goes.
uint16_t number_under_lock(const RunContext& run, int FH, HeldRange& base_lock, const MessagePosting& post,
                           int64_t& length, CutOffAppend tail) {
    if (!base_lock.lock(run.DOSSHARE, FH, 0, whole_file, post.ZUMAIL, run.lock_wait_tell)) end_run(99);
    uint16_t last = last_message_number(FH, post, length, tail);
    if (last == msg_number_max) refuse_locked("Holds message number 65535, the last there can be =>", post);
    return static_cast<uint16_t>(last + 1);
}

}  // namespace

DosHandle open_control_file(const std::string& base, std::string& ZUMAIL) {
    ZUMAIL = control_file_name(base);
    DosHandle FH(dos_open(ZUMAIL, dos_read_write));
    if (!FH.is_open()) {
        print_open_error(1, ZUMAIL);
        end_run(99);
    }
    return FH;
}

void check_message_can_be_posted(const RunContext& run) {
    MessagePosting post;
    DosHandle FH = open_control_file(run.message.CTL_MSG_BASE, post.ZUMAIL);
    build_record_and_check_area(run, post);
    open_message_source(run);
}

void ADD_RECORD_TO_MESSAGE_CTL(const RunContext& run) {
    MessagePosting post;
    DosHandle FH = open_control_file(run.message.CTL_MSG_BASE, post.ZUMAIL);
    build_record_and_check_area(run, post);

    HeldRange base_lock;
    int64_t length = 0;
    put_u16(post.MSG_REC + MSG_NUMBER,
            number_under_lock(run, FH.get(), base_lock, post, length, CutOffAppend::cut));

    BUILD_NEXT_MESSAGE_ZU16(run, post);
    if (dos_seek(FH.get(), length, dos_from_start) != length ||
        !write_whole(FH.get(), post.MSG_REC, msg_record_size)) {
        dos_truncate(FH.get(), length);
        undo_message_text(post);
        refuse_locked(write_failed_text, post);
    }
    WRITE_LOG_LINE(run, post);

    if (base_lock.release() != 0) end_run(99);
}

uint16_t next_message_number(const RunContext& run) {
    MessagePosting post;
    DosHandle FH = open_control_file(run.message.CTL_MSG_BASE, post.ZUMAIL);
    HeldRange base_lock;
    int64_t length = 0;
    uint16_t number = number_under_lock(run, FH.get(), base_lock, post, length, CutOffAppend::leave);
    if (base_lock.release() != 0) end_run(99);
    return number;
}
