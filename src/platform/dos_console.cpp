#include "platform/dos_console.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/dos_code_page.h"
#include "platform/dos_seams.h"

namespace {

void con_write(const char* bytes, std::size_t count) { std::fwrite(bytes, 1, count, stdout); }

}  // namespace

bool con_is_terminal(int fd) { return dos_seam.isatty(fd) == 1; }

void con_clear_screen() {
    if (con_is_terminal(STDOUT_FILENO)) std::fputs("\x1b[H\x1b[2J", stdout);
}

void con_write_cp437(const char* bytes, std::size_t count) {
    if (!con_is_terminal(STDOUT_FILENO) || !dos_locale_names_utf8()) {
        con_write(bytes, count);
        return;
    }
    // Only the box characters (0xB0-0xDF) are converted; the other bytes are the
    // banner's own and pass as they are.
    const DosCodePage utf8("UTF-8");
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0xB0 && c <= 0xDF) out += utf8.from_cp437(c);
        else out += static_cast<char>(c);
    }
    con_write(out.data(), out.size());
}

void start_run() { std::signal(SIGXFSZ, SIG_IGN); }
