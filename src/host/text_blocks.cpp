#include "host/text_blocks.h"

#include <cstring>

#include "host/message_record.h"
#include "platform/dos_handle.h"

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
        blocks.push_back({marker, static_cast<int64_t>(p), bytes.substr(text_start, text_end - text_start)});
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
    for (const TEXT_BLOCK& block : TEXT_BLOCKS_OF(bytes)) {
        if (block.marker < marker || block.marker > '9') continue;
        int64_t cut = block.offset;
        if (cut >= 2 && bytes.compare(static_cast<size_t>(cut - 2), 2, "\r\n") == 0) cut -= 2;
        return cut;
    }
    return static_cast<int64_t>(bytes.size());
}
