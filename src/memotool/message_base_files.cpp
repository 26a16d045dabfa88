/*
 * Reads a message base: its control file under the posters' lock, and its message texts from
 * numbered files. copy_message_base builds on open_message_base and leaves a scratch copy, whose
 * handle for_each_control_record can walk after the lock is gone. MessageTexts::find works apart
 * from these and keeps the blocks of one text file, into which the results it returns point.
 */
#include "memotool/message_base_files.h"

#include "host/message_record.h"
#include "host/text_blocks.h"
#include "host/whole_write.h"
#include "memotool/command_status.h"
#include "memotool/lock_wait_notice.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"

namespace {

// The records of one read: 64 KB.
constexpr size_t records_per_read = 512;

// The reason a control file that does not open for reading and writing is not read:
// it does not open at all (why, when the open tells), or it opens for reading only and
// so cannot hold the lock.
std::string unopened_reason(const std::string& control_name) {
    if (!DosHandle(dos_open(control_name, dos_read_only)).is_open()) return cannot_open(control_name);
    return "cannot lock " + control_name + " (it opens for reading only, and its lock needs it open for writing)";
}

}  // namespace

bool open_message_base(const std::string& base, OpenBase& open, std::string& error) {
    open.control_name = control_file_name(base);
    open.handle = DosHandle(dos_open(open.control_name, dos_read_write));
    if (!open.handle.is_open()) {
        error = unopened_reason(open.control_name);
        return false;
    }
    // The posters' own retries, with memotool's line instead of theirs on failure.
    if (!open.lock.lock_quietly(always_lock, open.handle.get(), base_range, lock_wait_notice(open.control_name))) {
        error = "cannot lock " + open.control_name +
                " (another program holds it, or the file system has no locks)";
        close_message_base(open);
        return false;
    }
    return true;
}

void close_message_base(OpenBase& open) {
    // The lock is released while the handle it was taken on is still open. The held() test lets
    // open_message_base call this after a lock that failed.
    if (open.lock.held()) open.lock.release();
    open.handle.close();
}

bool for_each_control_record(int handle, const std::function<void(size_t, const uint8_t*)>& each) {
    std::vector<uint8_t> chunk(records_per_read * msg_record_size);
    // The position may be anywhere: a scratch file just filled by copy_message_base stands at its
    // end.
    if (dos_seek(handle, 0, dos_from_start) != 0) return false;
    for (size_t index = 0;;) {
        long n = dos_read(handle, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) return false;
        // The division drops a partial record at the end: with records of 128 bytes, 300 bytes
        // read give 2 records and leave 44 unused.
        const size_t whole = static_cast<size_t>(n) / msg_record_size;
        for (size_t i = 0; i < whole; ++i) each(index++, chunk.data() + i * msg_record_size);
        // A short read is taken as the end of the file. A file that fills the chunk exactly ends
        // on the next read, which returns 0 bytes.
        if (static_cast<size_t>(n) < chunk.size()) return true;
    }
}

bool copy_message_base(const std::string& base, ControlCopy& copy, std::string& error) {
    // A local, so that every return, failed or not, gives up the lock and closes the control file.
    OpenBase open;
    if (!open_message_base(base, open, error)) return false;
    copy.control_name = open.control_name;
    copy.file = DosHandle(dos_create_scratch());
    if (!copy.file.is_open()) {
        error = "cannot copy " + open.control_name + ": no temporary file can be made";
        return false;
    }
    std::vector<uint8_t> chunk(records_per_read * msg_record_size);
    for (;;) {
        long n = dos_read(open.handle.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) {
            error = "cannot read " + open.control_name;
            return false;
        }
        if (n == 0) return true;
        if (!write_whole(copy.handle(), chunk.data(), static_cast<size_t>(n))) {
            error = "cannot copy " + open.control_name + ": the temporary file cannot be written";
            return false;
        }
        // Added to and never reset here, so COPY should come in fresh, with a length of 0.
        copy.length += n;
    }
}

uint16_t number_of(const uint8_t* record) { return get_u16(record + MSG_NUMBER); }

MessageText MessageTexts::find(uint16_t number) {
    MessageTextPlace place = text_place_of(number);
    MessageText found;
    found.file = message_text_file_name(base_, place.file_number);
    found.marker = place.marker_digit;
    // A file that could not be read counts as loaded too: its reason is kept and given for further
    // messages of that file, without another attempt until a different file has been looked in.
    if (!loaded_ || file_number_ != place.file_number) {
        blocks_.clear();
        unreadable_ = read_text_blocks(found.file, blocks_) ? std::string() : cannot_open(found.file);
        loaded_ = true;
        file_number_ = place.file_number;
    }
    if (!unreadable_.empty()) {
        found.problem = unreadable_;
        return found;
    }
    for (const TextBlock& block : blocks_) {
        if (block.marker != place.marker_digit) continue;
        found.block = &block;
        return found;
    }
    found.problem = "no block under marker " + std::string(1, place.marker_digit) + " in " + found.file;
    return found;
}
