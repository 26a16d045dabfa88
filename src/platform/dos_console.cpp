#include "platform/dos_console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/dos_code_page.h"
#include "platform/dos_seams.h"

namespace {

void CON_WRITE(const char* bytes, std::size_t count) { std::fwrite(bytes, 1, count, stdout); }

}  // namespace

bool CON_IS_TERMINAL(int fd) { return DOS_SEAM.isatty(fd) == 1; }

void CON_CLEAR_SCREEN() {
    if (CON_IS_TERMINAL(STDOUT_FILENO)) std::fputs("\x1b[H\x1b[2J", stdout);
}

void CON_WRITE_CP437(const char* bytes, std::size_t count) {
    if (!CON_IS_TERMINAL(STDOUT_FILENO) || !DOS_LOCALE_NAMES_UTF8()) {
        CON_WRITE(bytes, count);
        return;
    }
    // Only the box characters (0xB0-0xDF) are converted; the other bytes are the
    // banner's own and pass as they are.
    const DOS_CODE_PAGE utf8("UTF-8");
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0xB0 && c <= 0xDF) out += utf8.FROM_CP437(c);
        else out += static_cast<char>(c);
    }
    CON_WRITE(out.data(), out.size());
}

void START_RUN() { std::signal(SIGXFSZ, SIG_IGN); }
