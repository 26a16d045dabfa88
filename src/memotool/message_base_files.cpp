#include "memotool/message_base_files.h"

#include "host/message_record.h"
#include "host/share_locks.h"
#include "host/text_blocks.h"
#include "memotool/lock_wait_notice.h"
#include "platform/dos_file.h"

namespace {

// memotool runs no start-up lock test: it always locks, as posters do where locks work.
constexpr int16_t ALWAYS_LOCK = 1;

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
