#include "host/text_blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/message_record.h"
#include "platform/dos_file.h"
#include "platform/dos_handle.h"

namespace {

const size_t marker_length = std::strlen(SOMID);

// Where the marker lines of BYTES begin: SOMID at the start of a line.
std::vector<size_t> marker_line_starts(const std::string& bytes) {
    std::vector<size_t> starts;
    for (size_t p = 0; p + marker_length <= bytes.size(); ++p) {
        bool line_start = p == 0 || bytes[p - 1] == '\n';
        if (line_start && bytes.compare(p, marker_length, SOMID) == 0) starts.push_back(p);
    }
    return starts;
}

// The marker digit of the marker line at P, or NUL when the file ends before it.
char marker_at(const std::string& bytes, size_t p) {
    return p + marker_length < bytes.size() ? bytes[p + marker_length] : '\0';
}

}  // namespace

std::vector<TextBlock> text_blocks_of(const std::string& bytes) {
    const std::vector<size_t> starts = marker_line_starts(bytes);
    std::vector<TextBlock> blocks;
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
        blocks.push_back({marker_at(bytes, p), static_cast<int64_t>(p), bytes.substr(text_start, text_end - text_start)});
    }
    return blocks;
}

bool read_rest(int handle, std::string& bytes, int64_t known, int64_t most_bytes) {
    // 64 KB at a time: a control file of 65,535 records is read in 128 reads. What is
    // known to be left goes in one read, with one byte more to tell a file that grew.
    constexpr size_t read_size = 65536;
    constexpr int64_t once_most = int64_t{1} << 30;
    bytes.clear();
    for (;;) {
        const size_t at = bytes.size();
        if (most_bytes >= 0 && static_cast<int64_t>(at) > most_bytes) {
            errno = EFBIG;  // as the platform's bounded text open tells it
            return false;
        }
        const int64_t left = known >= 0 ? known - static_cast<int64_t>(at) : -1;
        size_t want = left >= 0 && left < once_most ? static_cast<size_t>(left) + 1 : read_size;
        if (most_bytes >= 0) want = std::min(want, static_cast<size_t>(most_bytes) + 1 - at);
        bytes.resize(at + want);
        bool ended = false;
        long n = dos_read_known(handle, bytes.data() + at, static_cast<unsigned>(want), left, ended);
        bytes.resize(at + static_cast<size_t>(n > 0 ? n : 0));
        if (n < 0) return false;
        if (ended) return true;
    }
}

bool read_whole_file(const std::string& dos_path, std::string& bytes, int64_t most_bytes) {
    int64_t length = 0;
    DosHandle handle(dos_open(dos_path, dos_read_only, &length));
    if (!handle.is_open()) return false;
    if (most_bytes >= 0 && length > most_bytes) {
        handle.close();
        errno = EFBIG;  // as the platform's bounded text open tells it
        return false;
    }
    return read_rest(handle.get(), bytes, length, most_bytes);
}

bool read_text_blocks(const std::string& dos_path, std::vector<TextBlock>& blocks) {
    std::string bytes;
    if (!read_whole_file(dos_path, bytes)) return false;
    blocks = text_blocks_of(bytes);
    return true;
}

int64_t end_of_recorded_texts(const std::string& bytes, const std::set<char>& held) {
    const std::vector<size_t> starts = marker_line_starts(bytes);
    size_t keep = bytes.size();
    // Only a digit is a posting's marker: a block under any other stops the cut too.
    auto no_ones = [&](size_t at) {
        const char marker = marker_at(bytes, at);
        return marker >= '0' && marker <= '9' && held.count(marker) == 0;
    };
    for (auto at = starts.rbegin(); at != starts.rend() && no_ones(*at); ++at) {
        keep = *at;
        if (keep >= 2 && bytes.compare(keep - 2, 2, "\r\n") == 0) keep -= 2;
    }
    // A stored text holds no NUL byte: a run of them is a block lost to a power loss.
    while (keep > 0 && bytes[keep - 1] == '\0') --keep;
    return static_cast<int64_t>(keep);
}
