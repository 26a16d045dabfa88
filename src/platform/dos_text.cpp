#include "platform/dos_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "platform/dos_file.h"

// A text read from an open file (HANDLE) through a buffer, or from bytes held in
// memory (HANDLE -1), which are read in place; both read alike, as one stream of bytes
// between NEXT and END, filled again from the file when it runs out.
struct DosTextFile {
    int handle = -1;
    std::string held;  // the bytes of a text opened over a byte string it owns
    int64_t left = std::numeric_limits<int64_t>::max();  // bytes the file may still give
    int64_t known = -1;      // bytes the file held past those read, as its open found it
    bool at_end = false;     // the file's end was found
    const unsigned char* next = nullptr;  // the first byte not yet read
    const unsigned char* end = nullptr;   // the end of those at hand
    // The first CR and the first Ctrl-Z at or after NEXT among the bytes at hand (END
    // when there is none), once looked for; null when not looked for yet.
    const unsigned char* next_cr = nullptr;
    const unsigned char* next_ctrl_z = nullptr;
    bool ended = false;   // end of file, Ctrl-Z or a read failure
    bool failed = false;  // a read failure
    std::unique_ptr<unsigned char[]> buf;  // a file's buffer of buffer_bytes
    static constexpr unsigned buffer_bytes = 4096;
};

namespace {

// Fills a file's buffer: the bytes given, 0 at the end, -1 on a read failure. A text
// in memory has no more than it had.
long fill_buffer(DosTextFile* f) {
    if (f->handle < 0 || f->at_end) return 0;
    // One byte more than the file may give tells a file that grew past its bound.
    constexpr int64_t whole = DosTextFile::buffer_bytes;
    const int64_t want = f->left < whole ? f->left + 1 : whole;
    long n = dos_read_known(f->handle, f->buf.get(), static_cast<unsigned>(want), f->known, f->at_end);
    if (n > f->left) return -1;
    if (n > 0) f->left -= n;
    // A file that gave more than it held has grown: its end is found by a read of 0.
    if (n > 0 && f->known >= 0) f->known = n <= f->known ? f->known - n : -1;
    return n;
}

// Brings the next bytes to hand; false once the text has ended.
bool refill(DosTextFile* f) {
    if (f->ended) return false;
    long n = fill_buffer(f);
    if (n <= 0) {
        f->ended = true;
        f->failed = n < 0;
        return false;
    }
    f->next = f->buf.get();
    f->end = f->next + n;
    f->next_cr = f->next_ctrl_z = nullptr;
    return true;
}

// A text that reads BYTES in place.
DosTextFile* text_over(DosTextFile* f, std::string_view bytes) {
    f->next = reinterpret_cast<const unsigned char*>(bytes.data());
    f->end = f->next + bytes.size();
    return f;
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
    f->buf = std::make_unique_for_overwrite<unsigned char[]>(DosTextFile::buffer_bytes);
    if (most_bytes >= 0) f->left = most_bytes;
    return f;
}

DosTextFile* text_open_bytes(std::string bytes) {
    DosTextFile* f = new DosTextFile;
    f->held = std::move(bytes);
    return text_over(f, f->held);
}

DosTextFile* text_open_view(std::string_view bytes) { return text_over(new DosTextFile, bytes); }

namespace {

// The first byte C at or after F->NEXT among the bytes at hand, else F->END, kept in
// FOUND: looked for again only once the one found has been read.
const unsigned char* next_of(DosTextFile* f, const unsigned char*& found, unsigned char c) {
    if (found == nullptr || found < f->next) {
        const void* at = std::memchr(f->next, c, static_cast<size_t>(f->end - f->next));
        found = at ? static_cast<const unsigned char*>(at) : f->end;
    }
    return found;
}

}  // namespace

char* text_gets(char* buffer, int size, DosTextFile* file, int* length) {
    if (size <= 0) return nullptr;
    const size_t most = static_cast<size_t>(size - 1);
    size_t n = 0;
    // The bytes at hand up to the next CR, line end or Ctrl-Z go in one copy, until
    // the piece is full, a line ends, a Ctrl-Z ends the text, or the text has no more.
    while (n < most && (file->next != file->end || refill(file))) {
        const unsigned char* const from = file->next;
        const unsigned char* const to = from + std::min(static_cast<size_t>(file->end - from), most - n);
        const unsigned char* const limit =
            std::min({to, next_of(file, file->next_cr, '\r'), next_of(file, file->next_ctrl_z, '\x1a')});
        const void* line_end = std::memchr(from, '\n', static_cast<size_t>(limit - from));
        const unsigned char* const stop = line_end ? static_cast<const unsigned char*>(line_end) : limit;
        std::memcpy(buffer + n, from, static_cast<size_t>(stop - from));
        n += static_cast<size_t>(stop - from);
        file->next = stop;
        if (stop == to) continue;
        ++file->next;
        if (*stop == '\r') {
            // The LF of a CR LF at hand ends the line at once when the piece has room.
            if (file->next == file->end || *file->next != '\n' || n == most) continue;
            ++file->next;
            buffer[n++] = '\n';
            break;
        }
        if (*stop == '\x1a') {
            file->ended = true;
            file->end = file->next;
            break;
        }
        buffer[n++] = '\n';
        break;
    }
    if (file->failed || (n == 0 && size > 1)) return nullptr;
    buffer[n] = '\0';
    if (length) *length = static_cast<int>(n);
    return buffer;
}

bool text_next_piece(DosTextFile* file, char* buffer, int size, std::string_view& piece) {
    if (size > 1 && file->next != file->end) {
        const unsigned char* const from = file->next;
        const size_t most = static_cast<size_t>(size - 1);
        const unsigned char* const to = from + std::min(static_cast<size_t>(file->end - from), most);
        const unsigned char* const limit =
            std::min({to, next_of(file, file->next_cr, '\r'), next_of(file, file->next_ctrl_z, '\x1a')});
        const void* line_end = std::memchr(from, '\n', static_cast<size_t>(limit - from));
        const unsigned char* const stop =
            line_end ? static_cast<const unsigned char*>(line_end) + 1 : limit == from + most ? limit : nullptr;
        if (stop != nullptr) {
            piece = std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(stop - from));
            file->next = stop;
            return true;
        }
    }
    int length = 0;
    if (!text_gets(buffer, size, file, &length)) return false;
    piece = std::string_view(buffer, static_cast<size_t>(length));
    return true;
}

void text_append_rest(DosTextFile* file, std::string& text) {
    const size_t from = text.size();
    // Room for the bytes at hand and those the open found after them, taken once.
    const int64_t known = std::max<int64_t>(file->known, 0);
    text.reserve(from + static_cast<size_t>(file->end - file->next) + static_cast<size_t>(known));
    while (file->next != file->end || refill(file)) {
        const unsigned char* const stop = next_of(file, file->next_ctrl_z, '\x1a');
        for (const unsigned char* at = file->next; at < stop;) {
            const unsigned char* const cr = std::min(next_of(file, file->next_cr, '\r'), stop);
            text.append(reinterpret_cast<const char*>(at), static_cast<size_t>(cr - at));
            at = cr + (cr < stop);
            file->next = at;
        }
        file->next = stop;
        if (stop != file->end) {
            file->ended = true;
            file->end = file->next = stop + 1;
        }
    }
    if (!file->failed) return;
    // The pieces end after each line end and after every piece_buffer - 1 bytes of a
    // longer line: the last one whole ends there.
    const size_t line_start = text.find_last_of('\n');
    const size_t start = line_start == std::string::npos || line_start < from ? from : line_start + 1;
    const size_t most = piece_buffer - 1;
    text.resize(start + (text.size() - start) / most * most);
}

void text_close(DosTextFile* file) {
    if (!file) return;
    if (file->handle >= 0) dos_close(file->handle);
    delete file;
}

void append_dos_text(std::string& image, std::string_view text) {
    for (size_t line_end; (line_end = text.find('\n')) != std::string_view::npos; text.remove_prefix(line_end + 1)) {
        image.append(text.data(), line_end);
        image += "\r\n";
    }
    image += text;
}

std::string dos_text_image(std::string_view text) {
    std::string image;
    append_dos_text(image, text);
    return image;
}
