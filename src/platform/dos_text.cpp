#include "platform/dos_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/dos_file.h"

// A text read from an open file (HANDLE) or from bytes held in memory (HANDLE -1);
// both are read through the same buffer, so that they read alike.
struct DosTextFile {
    int handle = -1;
    std::string held;      // the bytes of a text opened over a byte string
    size_t held_pos = 0;   // the first of them not yet in the buffer
    int64_t left = std::numeric_limits<int64_t>::max();  // bytes the file may still give
    int64_t known = -1;      // bytes the file held past those read, as its open found it
    bool at_end = false;     // the file's end was found
    unsigned pos = 0;
    unsigned len = 0;
    bool ended = false;   // end of file, Ctrl-Z or a read failure
    bool failed = false;  // a read failure
    unsigned char buf[4096];
};

namespace {

// Fills the buffer from the text's source: the bytes given, 0 at the end, -1 on a
// read failure.
long fill_buffer(DosTextFile* f) {
    if (f->handle >= 0) {
        if (f->at_end) return 0;
        // One byte more than the file may give tells a file that grew past its bound.
        constexpr int64_t whole = sizeof f->buf;
        const int64_t want = f->left < whole ? f->left + 1 : whole;
        long n = dos_read_known(f->handle, f->buf, static_cast<unsigned>(want), f->known, f->at_end);
        if (n > f->left) return -1;
        if (n > 0) f->left -= n;
        // A file that gave more than it held has grown: its end is found by a read of 0.
        if (n > 0 && f->known >= 0) f->known = n <= f->known ? f->known - n : -1;
        return n;
    }
    size_t n = std::min(sizeof f->buf, f->held.size() - f->held_pos);
    std::memcpy(f->buf, f->held.data() + f->held_pos, n);
    f->held_pos += n;
    return static_cast<long>(n);
}

// The next byte of the text, or -1 once the text has ended.
int next_byte(DosTextFile* f) {
    if (f->ended) return -1;
    if (f->pos == f->len) {
        long n = fill_buffer(f);
        if (n <= 0) {
            f->ended = true;
            f->failed = n < 0;
            return -1;
        }
        f->pos = 0;
        f->len = static_cast<unsigned>(n);
    }
    int c = f->buf[f->pos++];
    if (c == 0x1A) {
        f->ended = true;
        return -1;
    }
    return c;
}

}  // namespace

DosTextFile* text_open_read(const std::string& dos_path, int64_t most_bytes) {
    int64_t length = 0;
    int handle = dos_open(dos_path, dos_read_only, &length);
    if (handle < 0) return nullptr;
    if (most_bytes >= 0 && length > most_bytes) {
        dos_close(handle);
        errno = EFBIG;
        return nullptr;
    }
    DosTextFile* f = new DosTextFile;
    f->handle = handle;
    f->known = length;
    if (most_bytes >= 0) f->left = most_bytes;
    return f;
}

DosTextFile* text_open_bytes(std::string bytes) {
    DosTextFile* f = new DosTextFile;
    f->held = std::move(bytes);
    return f;
}

char* text_gets(char* buffer, int size, DosTextFile* file, int* length) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = next_byte(file);
        if (c < 0) break;
        if (c == '\r') continue;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (file->failed || (n == 0 && size > 1)) return nullptr;
    buffer[n] = '\0';
    if (length) *length = n;
    return buffer;
}

void text_close(DosTextFile* file) {
    if (!file) return;
    if (file->handle >= 0) dos_close(file->handle);
    delete file;
}

std::string dos_text_image(const std::string& text) {
    std::string image;
    image.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') image += '\r';
        image += c;
    }
    return image;
}
