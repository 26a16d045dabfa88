#include "platform/dos_text.h"

#include "platform/dos_file.h"

struct DOS_TEXT_FILE {
    int handle;
    unsigned pos = 0;
    unsigned len = 0;
    bool ended = false;   // end of file, Ctrl-Z or a read failure
    bool failed = false;  // a read failure
    unsigned char buf[4096];
};

namespace {

// The next byte of the text, or -1 once the text has ended.
int next_byte(DOS_TEXT_FILE* f) {
    if (f->ended) return -1;
    if (f->pos == f->len) {
        long n = DOS_READ(f->handle, f->buf, sizeof f->buf);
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

DOS_TEXT_FILE* TEXT_OPEN_READ(const std::string& dos_path) {
    int handle = DOS_OPEN(dos_path, DOS_READ_ONLY);
    if (handle < 0) return nullptr;
    DOS_TEXT_FILE* f = new DOS_TEXT_FILE;
    f->handle = handle;
    return f;
}

char* TEXT_GETS(char* buffer, int size, DOS_TEXT_FILE* file, int* length) {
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

void TEXT_CLOSE(DOS_TEXT_FILE* file) {
    if (!file) return;
    DOS_CLOSE(file->handle);
    delete file;
}

std::string DOS_TEXT_IMAGE(const std::string& text) {
    std::string image;
    image.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') image += '\r';
        image += c;
    }
    return image;
}
