// An operation cut by a power loss at each of its writes and flushes. Each run is a
// forked child whose seams note, for every regular file it writes, the writes and
// truncations made since the file's last flush. Before its N-th write or flush (or
// when the operation ends) the power goes: the child puts on its files one of the images a disk may hold after it
// and ends with _exit. A flushed file keeps what it held at its flush; of what came
// after, the disk may have kept everything, nothing, the first writes and not the
// rest, half of one write (a torn write), all but one of them (a disk that reorders),
// or the file's new length with none of its new bytes (appends that reach the disk as
// zeros). Each file loses in one of these ways while the others keep every write, and
// all files lose everything since their flush at once.
//
// Names in directories (files made, renamed, removed) are not taken back: the
// directory flushes are noted but lose nothing.
#pragma once

#include <functional>
#include <string>

struct PowerLoss {
    std::string where;  // "before write 3", "before the flush after write 1", "after the end"
    std::string lost;   // what the disk kept, as "FILE: what" (or a sentence for every file)
    bool finished;      // the operation had ended, with its exit code, before the power went
    std::string text() const;
};

struct PowerLossOperation {
    // Makes the starting state of SLOT afresh; called in the child before its writes
    // are noted.
    std::function<void(int slot)> prepare;
    // Runs the operation on SLOT's state, in the child; returns its exit code.
    std::function<int(int slot)> operation;
    // The exit code of the operation when it ends.
    int final_code = 0;
    // Looks at the disk image that the power loss left in SLOT's state.
    std::function<void(int slot, const PowerLoss& loss)> check;
};

// For each write and flush of regular files, and once more after the end: every image
// a power loss there may leave is made in a fresh state by a child of its own and
// checked. Returns the number of writes the operation makes; stops at the first image
// whose check fails.
int power_loss_at_every_write(const PowerLossOperation& lost);
