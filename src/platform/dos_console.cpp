#include "platform/dos_console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/dos_code_page.h"
#include "platform/dos_seams.h"

namespace {

void con_write(const char* bytes, std::size_t count) { std::fwrite(bytes, 1, count, stdout); }

}  // namespace

bool con_is_terminal(int fd) { return dos_seam.isatty(fd) == 1; }

DosConsole con_standard_output() {
    DosConsole console;
    console.terminal = con_is_terminal(STDOUT_FILENO);
    console.utf8 = console.terminal && dos_locale_names_utf8();
    return console;
}

void con_clear_screen(const DosConsole& console) {
    if (console.terminal) std::fputs("\x1b[H\x1b[2J", stdout);
}

void con_write_cp437(const DosConsole& console, const char* bytes, std::size_t count) {
    if (!console.utf8) {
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

bool start_run() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // An open takes the lowest free descriptor, so going up from 0 fills each closed
    // one in turn.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat st;
        if (dos_seam.fstat(fd, &st) == 0 || errno != EBADF) continue;
        int null = dos_seam.open("/dev/null", O_RDWR, 0);
        if (null != fd) {
            if (null >= 0) dos_seam.close(null);
            return false;
        }
    }
    return true;
}
