#include "memotool/message_base_files.h"

#include "dram/dram.h"
#include "platform/dos_file.h"
#include "host/message_record.h"
#include "host/text_blocks.h"

bool OPEN_MESSAGE_BASE(const std::string& base, OPEN_BASE& open, std::string& control,
                       std::string& error) {
    open.control_name = CONTROL_FILE_NAME(base);
    open.handle = DOS_OPEN(open.control_name, DOS_READ_WRITE);
    if (open.handle >= 0) {
        // The record manager's lock routine retries while another holder has the range.
        if (LOCK_G(open.handle, 0, WHOLE_FILE) != 0) {
            error = "cannot lock " + open.control_name +
                    " (another program holds it, or the file system has no locks)";
            CLOSE_MESSAGE_BASE(open);
            return false;
        }
        open.locked = true;
    } else {
        open.handle = DOS_OPEN(open.control_name, DOS_READ_ONLY);
    }
    if (open.handle < 0) {
        error = "cannot open " + open.control_name;
        return false;
    }
    if (!READ_REST(open.handle, control)) {
        error = "cannot read " + open.control_name;
        CLOSE_MESSAGE_BASE(open);
        return false;
    }
    return true;
}

void CLOSE_MESSAGE_BASE(OPEN_BASE& open) {
    if (open.handle < 0) return;
    if (open.locked) UNLOCK_G(open.handle, 0, WHOLE_FILE);
    DOS_CLOSE(open.handle);
    open.handle = -1;
    open.locked = false;
}
