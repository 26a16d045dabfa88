#include "memotool/message_base_files.h"

#include "host/message_record.h"
#include "host/share_locks.h"
#include "host/text_blocks.h"
#include "memotool/lock_wait_notice.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"

namespace {


}  // namespace

OPEN_BASE::~OPEN_BASE() { CLOSE_MESSAGE_BASE(*this); }

bool OPEN_MESSAGE_BASE(const std::string& base, OPEN_BASE& open, std::string& control,
                       std::string& error) {
    open.control_name = CONTROL_FILE_NAME(base);
    open.handle = DOS_HANDLE(DOS_OPEN(open.control_name, DOS_READ_WRITE));
    if (open.handle.is_open()) {
        // The posters' own retries, with memotool's line instead of theirs on failure.
        if (!LOCK_RANGE_QUIETLY(ALWAYS_LOCK, open.handle.get(), 0, WHOLE_FILE,
                                LOCK_WAIT_NOTICE(open.control_name))) {
            error = "cannot lock " + open.control_name +
                    " (another program holds it, or the file system has no locks)";
            CLOSE_MESSAGE_BASE(open);
            return false;
        }
        open.locked = true;
    } else {
        open.handle = DOS_HANDLE(DOS_OPEN(open.control_name, DOS_READ_ONLY));
    }
    if (!open.handle.is_open()) {
        error = "cannot open " + open.control_name;
        return false;
    }
    if (!READ_REST(open.handle.get(), control)) {
        error = "cannot read " + open.control_name;
        CLOSE_MESSAGE_BASE(open);
        return false;
    }
    return true;
}

void CLOSE_MESSAGE_BASE(OPEN_BASE& open) {
    if (open.locked) UNLOCK_RANGE_QUIETLY(ALWAYS_LOCK, open.handle.get(), 0, WHOLE_FILE);
    open.locked = false;
    open.handle.CLOSE();
}

size_t WHOLE_RECORDS(const std::string& control) { return control.size() / MSG_RECORD_SIZE; }

const uint8_t* RECORD_AT(const std::string& control, size_t index) {
    return reinterpret_cast<const uint8_t*>(control.data()) + index * MSG_RECORD_SIZE;
}

uint16_t NUMBER_OF(const uint8_t* record) { return GET_U16(record + MSG_NUMBER); }

MESSAGE_TEXT MESSAGE_TEXTS::FIND(uint16_t number) {
    MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(number);
    MESSAGE_TEXT found;
    found.file = MESSAGE_TEXT_FILE_NAME(base_, place.file_number);
    found.marker = place.marker_digit;
    if (!loaded_ || file_number_ != place.file_number) {
        blocks_.clear();
        readable_ = READ_TEXT_BLOCKS(found.file, blocks_);
        loaded_ = true;
        file_number_ = place.file_number;
    }
    if (!readable_) {
        found.problem = "cannot open " + found.file;
        return found;
    }
    for (const TEXT_BLOCK& block : blocks_) {
        if (block.marker != place.marker_digit) continue;
        found.block = &block;
        return found;
    }
    found.problem = "no block under marker " + std::string(1, place.marker_digit) + " in " + found.file;
    return found;
}
