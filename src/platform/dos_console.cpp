#include "platform/dos_console.h"

#include <strings.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_seams.h"

namespace {

// Code page 437 0xB0-0xDF: shades, single and double box lines, blocks.
const char16_t CP437_BOX[48] = {
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
};

bool contains_utf8(const char* value) {
    for (const char* p = value; *p; ++p) {
        if (strncasecmp(p, "UTF-8", 5) == 0 || strncasecmp(p, "UTF8", 4) == 0) return true;
    }
    return false;
}

// The locale's character set, from the first of LC_ALL, LC_CTYPE, LANG that is set.
bool locale_is_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return contains_utf8(value);
    }
    return false;
}

void append_utf8(std::string& out, char16_t c) {
    // Every box character lies in U+0800-U+FFFF: three bytes.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

void CON_WRITE(const char* bytes, std::size_t count) { std::fwrite(bytes, 1, count, stdout); }

}  // namespace

bool CON_IS_TERMINAL(int fd) { return DOS_SEAM.isatty(fd) == 1; }

void CON_CLEAR_SCREEN() {
    if (isatty(STDOUT_FILENO)) std::fputs("\x1b[H\x1b[2J", stdout);
}

void CON_WRITE_CP437(const char* bytes, std::size_t count) {
    if (!isatty(STDOUT_FILENO) || !locale_is_utf8()) {
        CON_WRITE(bytes, count);
        return;
    }
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0xB0 && c <= 0xDF) {
            append_utf8(out, CP437_BOX[c - 0xB0]);
        } else {
            out += static_cast<char>(c);
        }
    }
    CON_WRITE(out.data(), out.size());
}

void START_RUN() { std::signal(SIGXFSZ, SIG_IGN); }
