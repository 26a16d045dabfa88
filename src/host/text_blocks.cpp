#include "host/text_blocks.h"

#include <cstring>

#include "host/message_record.h"
#include "platform/dos_handle.h"

namespace {

const size_t MARKER_LENGTH = std::strlen(SOMID);

// Where the marker lines of BYTES begin: SOMID at the start of a line.
std::vector<size_t> MARKER_LINE_STARTS(const std::string& bytes) {
    std::vector<size_t> starts;
    for (size_t p = 0; p + MARKER_LENGTH <= bytes.size(); ++p) {
        bool line_start = p == 0 || bytes[p - 1] == '\n';
        if (line_start && bytes.compare(p, MARKER_LENGTH, SOMID) == 0) starts.push_back(p);
    }
    return starts;
}

// The marker digit of the marker line at P, or NUL when the file ends before it.
char MARKER_AT(const std::string& bytes, size_t p) {
    return p + MARKER_LENGTH < bytes.size() ? bytes[p + MARKER_LENGTH] : '\0';
}

}  // namespace

std::vector<TEXT_BLOCK> TEXT_BLOCKS_OF(const std::string& bytes) {
    const std::vector<size_t> starts = MARKER_LINE_STARTS(bytes);
    std::vector<TEXT_BLOCK> blocks;
    for (size_t i = 0; i < starts.size(); ++i) {
        size_t p = starts[i];
        size_t line_end = bytes.find('\n', p);
        size_t text_start = line_end == std::string::npos ? bytes.size() : line_end + 1;
        size_t text_end = bytes.size();
        if (i + 1 < starts.size()) {
            // The line end in front of the next marker line opens that block.
            text_end = starts[i + 1] - 1;
            if (text_end > 0 && bytes[text_end - 1] == '\r') --text_end;
        }
        if (text_end < text_start) text_end = text_start;
        blocks.push_back({MARKER_AT(bytes, p), static_cast<int64_t>(p), bytes.substr(text_start, text_end - text_start)});
    }
    return blocks;
}

bool READ_REST(int handle, std::string& bytes) {
    // 64 KB at a time: a control file of 65,535 records is read in 128 reads.
    constexpr size_t READ_SIZE = 65536;
    bytes.clear();
    for (;;) {
        const size_t at = bytes.size();
        bytes.resize(at + READ_SIZE);
        long n = DOS_READ(handle, bytes.data() + at, READ_SIZE);
        bytes.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) return n == 0;
    }
}

bool READ_WHOLE_FILE(const std::string& dos_path, std::string& bytes) {
    DOS_HANDLE handle(DOS_OPEN(dos_path, DOS_READ_ONLY));
    return handle.is_open() && READ_REST(handle.get(), bytes);
}

bool READ_TEXT_BLOCKS(const std::string& dos_path, std::vector<TEXT_BLOCK>& blocks) {
    std::string bytes;
    if (!READ_WHOLE_FILE(dos_path, bytes)) return false;
    blocks = TEXT_BLOCKS_OF(bytes);
    return true;
}

int64_t END_OF_RECORDED_TEXTS(const std::string& bytes, char marker) {
    for (size_t p : MARKER_LINE_STARTS(bytes)) {
        const char found = MARKER_AT(bytes, p);
        if (found < marker || found > '9') continue;
        int64_t cut = static_cast<int64_t>(p);
        if (cut >= 2 && bytes.compare(static_cast<size_t>(cut - 2), 2, "\r\n") == 0) cut -= 2;
        return cut;
    }
    return static_cast<int64_t>(bytes.size());
}
