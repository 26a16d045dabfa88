/*
 * Checks the bytes the console functions write by running them in a forked child and reading its
 * standard output back. The child gets a pipe or a pseudo-terminal, so both kinds of output are
 * covered without a real screen. Locale variables are set inside the child and leave the test
 * process's environment alone. What the body does reaches the parent only as output and an exit
 * code.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_console.h"
#include "platform/dos_seams.h"

namespace {

struct ChildOutput {
    std::string out;
    // Stays -1 when the child is ended by a signal.
    int exit_code = -1;
};

// Runs BODY in a child whose standard output is a pipe, or a terminal when ON_TERMINAL.
ChildOutput run_child(bool on_terminal, const std::function<void()>& body) {
    int reader = -1;
    int writer = -1;
    if (on_terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(reader, 0);
        EXPECT_EQ(grantpt(reader), 0);
        EXPECT_EQ(unlockpt(reader), 0);
    } else {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        reader = fds[0];
        writer = fds[1];
    }
    // Text still buffered here would be copied by fork and written a second time, into the
    // captured output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int out = on_terminal ? open(ptsname(reader), O_RDWR | O_NOCTTY) : writer;
        dup2(out, STDOUT_FILENO);
        close(reader);
        body();
        std::fflush(stdout);
        // Ends the child at once, so it never returns into the test runner.
        _exit(0);
    }
    // While the parent holds a write end, the read loop would never see the end of the pipe.
    if (writer >= 0) close(writer);
    ChildOutput result;
    char buf[256];
    // The loop also stops on an error: on Linux a pseudo-terminal reports EIO, not 0, once the
    // child's side is closed.
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
    close(reader);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

// Sets the three locale variables in the child.
void set_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
    setenv("LC_ALL", lc_all, 1);
    setenv("LC_CTYPE", lc_ctype, 1);
    setenv("LANG", lang, 1);
}

// Six characters; the calls pass 6 to leave out the closing zero byte.
const char box[] = "\xC9\xCD\xBB\xBA\xC8\xBC";
const char box_utf8[] = "\u2554\u2550\u2557\u2551\u255A\u255D";

TEST(DosConsoleTest, NoEscapesAndRawBoxWhenNotATerminal) {
    ChildOutput r = run_child(false, [] {
        set_locale("C.UTF-8", "", "");
        const DosConsole console = con_standard_output();
        con_clear_screen(console);
        con_write_cp437(console, box, 6);
        std::printf("end");
    });
    EXPECT_EQ(r.out, std::string(box) + "end");
}

TEST(DosConsoleTest, TerminalGetsEscapesAndUtf8OnlyUnderAUtf8Locale) {
    struct {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {"", "", "en_US.UTF-8", true},
        {"", "C.utf8", "C", true},
        {"C", "", "en_US.UTF-8", false},  // the first one set decides
        {"", "", "", false},
        {"de_DE.ISO-8859-1", "", "", false},
    };
    for (const auto& c : cases) {
        ChildOutput r = run_child(true, [&] {
            set_locale(c.lc_all, c.lc_ctype, c.lang);
            const DosConsole console = con_standard_output();
            con_clear_screen(console);
            con_write_cp437(console, box, 6);
        });
        EXPECT_EQ(r.out, std::string("\x1b[H\x1b[2J") + (c.utf8 ? box_utf8 : box))
            << c.lc_all << "|" << c.lc_ctype << "|" << c.lang;
    }
}

// Standard output is asked once what it is; clearing the screen and the box rows
// then go by that answer without asking again.
TEST(DosConsoleTest, StandardOutputIsAskedOnce) {
    // Static, so the captureless lambda can count in it.
    static int asks;
    SeamGuard seams;
    dos_seam.isatty = [](int) {
        ++asks;
        return 1;
    };
    asks = 0;
    ChildOutput r = run_child(false, [] {
        set_locale("", "", "C");
        const DosConsole console = con_standard_output();
        con_clear_screen(console);
        for (int row = 0; row < 3; ++row) con_write_cp437(console, box, 6);
        // The child prints its own count, as its increments never reach the parent's copy.
        std::printf("%d", asks);
    });
    EXPECT_EQ(r.out, "\x1b[H\x1b[2J" + std::string(box) + box + box + "1");
}

}  // namespace
