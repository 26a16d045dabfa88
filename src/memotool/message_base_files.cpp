#include "memotool/message_base_files.h"

#include <cstring>

#include "host/message_record.h"
#include "host/share_locks.h"
#include "platform/dos_file.h"

namespace {

// memotool runs no start-up lock test: it always locks, as posters do where locks work.
constexpr int16_t ALWAYS_LOCK = 1;

// Reads from the current position to the end of the file.
bool READ_REST(int handle, std::string& bytes) {
    bytes.clear();
    char buffer[8192];
    for (;;) {
        long n = DOS_READ(handle, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

std::vector<TEXT_BLOCK> TEXT_BLOCKS_OF(const std::string& bytes) {
    const size_t marker_length = std::strlen(SOMID);
    std::vector<size_t> starts;
    for (size_t p = 0; p + marker_length <= bytes.size(); ++p) {
        bool line_start = p == 0 || bytes[p - 1] == '\n';
        if (line_start && bytes.compare(p, marker_length, SOMID) == 0) starts.push_back(p);
    }
    std::vector<TEXT_BLOCK> blocks;
    for (size_t i = 0; i < starts.size(); ++i) {
        size_t p = starts[i];
        char marker = p + marker_length < bytes.size() ? bytes[p + marker_length] : '\0';
        size_t line_end = bytes.find('\n', p);
        size_t text_start = line_end == std::string::npos ? bytes.size() : line_end + 1;
        size_t text_end = bytes.size();
        if (i + 1 < starts.size()) {
            // The line end in front of the next marker line opens that block.
            text_end = starts[i + 1] - 1;
            if (text_end > 0 && bytes[text_end - 1] == '\r') --text_end;
        }
        if (text_end < text_start) text_end = text_start;
        blocks.push_back({marker, static_cast<int64_t>(p),
                          bytes.substr(text_start, text_end - text_start)});
    }
    return blocks;
}

}  // namespace

OPEN_BASE::~OPEN_BASE() { CLOSE_MESSAGE_BASE(*this); }

bool OPEN_MESSAGE_BASE(const std::string& base, OPEN_BASE& open, std::string& control,
                       std::string& error) {
    open.control_name = CONTROL_FILE_NAME(base);
    open.handle = DOS_HANDLE(DOS_OPEN(open.control_name, DOS_READ_WRITE));
    if (open.handle.is_open()) {
        // The posters' own retries, with memotool's line instead of theirs on failure.
        if (!LOCK_RANGE_QUIETLY(ALWAYS_LOCK, open.handle.get(), 0, WHOLE_FILE)) {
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

bool READ_TEXT_BLOCKS(const std::string& dos_path, std::vector<TEXT_BLOCK>& blocks) {
    int handle = DOS_OPEN(dos_path, DOS_READ_ONLY);
    if (handle < 0) return false;
    std::string bytes;
    bool read = READ_REST(handle, bytes);
    DOS_CLOSE(handle);
    if (read) blocks = TEXT_BLOCKS_OF(bytes);
    return read;
}
