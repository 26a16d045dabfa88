// An operation killed at each of its writes in turn. Each run is a forked child whose
// write seams count the raw writes and the truncations together; at the N-th the child
// ends with _exit, as a killed process ends: nothing flushed, no destructor run, every
// lock it held let go by the system.
//
// A kill comes in two kinds: before the N-th write is made, and after its first half
// is made (a torn write). A truncation cannot be torn: the second kind makes it whole
// and then ends the child.
#pragma once

#include <functional>
#include <string>

enum class KILL { BEFORE_WRITE, AFTER_HALF_WRITE };

struct KILL_POINT {
    int write;  // the write at which the child ended, counted from 1
    KILL kind;
    std::string text() const;
};

// What became of one child: killed at its kill point, or finished first with the
// operation's exit code.
struct CHILD_END {
    bool killed = false;
    int code = -1;
};

// Runs OPERATION, which returns an exit code, in a child that ends itself at POINT.
// Standard output of the child goes nowhere.
CHILD_END RUN_KILLED_AT(const KILL_POINT& point, const std::function<int()>& operation);

// For each kind of kill and for N = 1, 2, ... until the operation finishes without
// reaching its N-th write: PREPARE makes the starting state afresh, the operation
// runs in a child killed at its N-th write, and CHECK looks at what it left (the
// finished run's too, with the point of the write it did not reach). An operation
// that finishes must end with FINAL_CODE. Returns the number of writes the
// operation makes.
int KILL_AT_EVERY_WRITE(const std::function<void()>& prepare, const std::function<int()>& operation,
                        int final_code, const std::function<void(const KILL_POINT&, bool killed)>& check);
