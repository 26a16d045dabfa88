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

enum class Kill { before_write, after_half_write };

struct KillPoint {
    int write;  // the write at which the child ended, counted from 1
    Kill kind;
    std::string text() const;
};

// What became of one child: killed at its kill point, or finished first with the
// operation's exit code.
struct ChildEnd {
    bool killed = false;
    int code = -1;
    bool left_locks = false;  // finished, still holding a lock the operation took
};

// Runs OPERATION, which returns an exit code, in a child that ends itself at POINT.
// Standard output of the child goes nowhere. A child that finishes tells whether the
// operation returned still holding a lock (a lock tracker watches it).
ChildEnd run_killed_at(const KillPoint& point, const std::function<int()>& operation);

// An operation to kill at every write. Several kill points run at once, each in a
// state of its own: SLOT numbers the states, from 0 to kill_slots - 1.
struct KilledOperation {
    // Makes the starting state of SLOT afresh; called in the child, before its
    // writes are counted, so that the children make their states side by side.
    std::function<void(int slot)> prepare;
    // Runs the operation on SLOT's state, in the child; returns its exit code.
    std::function<int(int slot)> operation;
    // The exit code of the operation when it finishes.
    int final_code = 0;
    // Looks at what the child left in SLOT's state (also when it finished without
    // reaching its kill point).
    std::function<void(int slot, const KillPoint& point, bool killed)> check;
};
inline constexpr int kill_slots = 8;

// For each kind of kill and for N = 1, 2, ... until the operation finishes without
// reaching its N-th write: the operation runs on a fresh state in a child killed at
// its N-th write, and the check looks at what it left. Returns the number of writes
// the operation makes. The flushes of the system are no-ops for the time of the loop:
// a kill, unlike a power loss, loses no data that a flush would keep.
int kill_at_every_write(const KilledOperation& killed);
