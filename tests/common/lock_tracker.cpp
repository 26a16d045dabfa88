/*
 * Keeps a per-descriptor record of locked byte spans by standing in front of the fcntl and close
 * seams. The constructor saves the seam table in wrapped and puts the LockTrackerSeams functions
 * in its place; they pass each call on, hand granted lock requests to note, and move spans still
 * held at a close to closed_holding_. Seams are plain functions, so they reach the one live
 * tracker through a file-level pointer.
 */
#include "common/lock_tracker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

LockTracker* tracker = nullptr;
DosSeams wrapped;

// Removes [BEGIN, END) from SPANS, splitting a span that covers it.
void cut_out(std::vector<std::pair<uint64_t, uint64_t>>& spans, uint64_t begin, uint64_t end) {
    // Cutting [20, 30) out of [0, 100) leaves [0, 20) and [30, 100). The order of the spans is
    // kept, so a sorted list stays sorted.
    std::vector<std::pair<uint64_t, uint64_t>> kept;
    for (const auto& [from, to] : spans) {
        if (to <= begin || from >= end) {
            kept.emplace_back(from, to);
            continue;
        }
        if (from < begin) kept.emplace_back(from, begin);
        if (to > end) kept.emplace_back(end, to);
    }
    spans = std::move(kept);
}

}  // namespace

struct LockTrackerSeams {
    static int fcntl(int fd, int command, struct flock* lock) {
        const int result = wrapped.fcntl(fd, command, lock);
        const bool sets = command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_SETLK ||
                          command == F_SETLKW;
        if (result == 0 && sets && tracker) {
            // Every request the platform makes counts from the file's start.
            const uint64_t begin = static_cast<uint64_t>(lock->l_start);
            // A length of 0 locks to the end of the file however far it grows, so the span gets
            // the largest end there is.
            const uint64_t end = lock->l_len == 0 ? std::numeric_limits<uint64_t>::max()
                                                  : begin + static_cast<uint64_t>(lock->l_len);
            tracker->note(fd, lock->l_type, begin, end);
        }
        return result;
    }
    static int close(int fd) {
        if (tracker) {
            auto held = tracker->held_.find(fd);
            if (held != tracker->held_.end()) {
                tracker->closed_holding_.emplace_back(*held);
                tracker->held_.erase(held);
            }
        }
        return wrapped.close(fd);
    }
};

LockTracker::LockTracker() {
    if (tracker) throw std::logic_error("a lock tracker is installed already");
    tracker = this;
    wrapped = dos_seam;
    dos_seam.fcntl = LockTrackerSeams::fcntl;
    dos_seam.close = LockTrackerSeams::close;
}

// Only the pointer is cleared here. seams_ is the first member, so it is destroyed last and then
// restores the table.
LockTracker::~LockTracker() { tracker = nullptr; }

void LockTracker::note(int fd, short type, uint64_t begin, uint64_t end) {
    Spans& spans = held_[fd];
    // The range is cut for locks as well as unlocks, so spans never overlap: with 0+20 held,
    // locking 10+20 gives 0+10 and 10+20.
    cut_out(spans, begin, end);
    if (type == F_WRLCK || type == F_RDLCK) {
        spans.emplace_back(begin, end);
        std::sort(spans.begin(), spans.end());
    }
    // holds_nothing tests the map itself, so a descriptor without spans must not stay in it.
    if (spans.empty()) held_.erase(fd);
}

bool LockTracker::holds_nothing() const { return held_.empty() && closed_holding_.empty(); }

std::string LockTracker::held() const {
    std::string text;
    auto add = [&text](int fd, const Spans& spans, const char* state) {
        text += (text.empty() ? "fd " : "; fd ") + std::to_string(fd) + state + ": ";
        for (size_t i = 0; i < spans.size(); ++i) {
            const auto& [begin, end] = spans[i];
            text += (i == 0 ? "" : ", ") + std::to_string(begin) + "+" + std::to_string(end - begin);
        }
    };
    for (const auto& [fd, spans] : held_) add(fd, spans, "");
    for (const auto& [fd, spans] : closed_holding_) add(fd, spans, " closed");
    return text;
}
