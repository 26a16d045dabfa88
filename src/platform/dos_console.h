// The console: standard output, clearing the screen, the banner's box characters,
// and the process set-up of a run.
#pragma once

#include <cstddef>

// Whether the descriptor FD (say, standard error) is a terminal.
bool con_is_terminal(int fd);
// What standard output is, asked once for all that a caller writes to it: whether it
// is a terminal, and whether that terminal's locale names UTF-8.
struct DosConsole {
    bool terminal = false;
    bool utf8 = false;
};
DosConsole con_standard_output();
// ESC [ H ESC [ 2 J when standard output is a terminal, nothing otherwise.
void con_clear_screen(const DosConsole& console);
// Writes text that holds code page 437 box characters (0xB0-0xDF): as they are,
// or in UTF-8 when standard output is a terminal whose locale names UTF-8.
void con_write_cp437(const DosConsole& console, const char* bytes, std::size_t count);
// Prepares the process for the run: a write past a file size limit then fails like a
// full disk, so that the program can cut its files back, instead of the signal ending
// it between two writes of one posting; a write to a pipe that nobody reads fails
// instead of ending the program, so that its exit code still tells what it did; and
// a closed standard descriptor (0, 1 or 2) is opened on /dev/null, so that no host
// file the run opens becomes standard input, output or error and takes its printed
// lines. False when a closed one could not be opened so: the run must not start.
bool start_run();
