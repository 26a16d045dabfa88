// The byte ranges this process holds locked, seen through the platform's fcntl and
// close seams: a test asks after a step whether it ended holding nothing, on every
// file at once, without a probe handle per file. A range is given back by its unlock;
// one that a close took away is noted, since the other programs on the host's files
// expect every lock unlocked before its file is closed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/seam_guard.h"

class LockTracker {
public:
    // Wraps the fcntl and close seams as they stand (a failure a test injects there
    // stays in force) for the tracker's life; one tracker at a time.
    LockTracker();
    ~LockTracker();
    LockTracker(const LockTracker&) = delete;
    LockTracker& operator=(const LockTracker&) = delete;

    // True when no open descriptor holds any byte locked and no descriptor was closed
    // holding one. A lock granted adds its bytes to its descriptor's, an unlock takes
    // them away, a close drops them all (the system lets a description's locks go
    // with its last descriptor; the programs never duplicate one).
    bool holds_nothing() const;
    // What is held, for a failure's message: "fd 5: 0+20, 30+70; fd 6 closed: 0+512"
    // (each descriptor's spans as OFFSET+LENGTH), "" for nothing.
    std::string held() const;

private:
    friend struct LockTrackerSeams;
    // Each descriptor's locked bytes as disjoint [begin, end) spans, in order.
    using Spans = std::vector<std::pair<uint64_t, uint64_t>>;
    void note(int fd, short type, uint64_t begin, uint64_t end);

    SeamGuard seams_;
    std::map<int, Spans> held_;
    std::vector<std::pair<int, Spans>> closed_holding_;
};
