#include "platform/dos_write_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/dos_seams.h"

namespace {

// Every way the file's bytes, its names or what its length tells may change.
constexpr uint32_t watched_events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

}  // namespace

bool DosWriteWatch::watch(int handle) {
    unwatch();
    if (queue_ < 0) queue_ = dos_seam.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue_ < 0) return false;
    const std::string open_file = "/proc/self/fd/" + std::to_string(handle);
    watch_ = dos_seam.inotify_add_watch(queue_, open_file.c_str(), watched_events);
    return watch_ >= 0;
}

void DosWriteWatch::unwatch() {
    if (watch_ >= 0) dos_seam.inotify_rm_watch(queue_, watch_);
    watch_ = -1;
    settled_ = false;
}

// A read gives as many whole events as the buffer holds: one that leaves room for
// another of the longest found the queue empty, and no read more is made.
long DosWriteWatch::drain() {
    char events[4096];
    constexpr ssize_t longest_event = sizeof(inotify_event) + NAME_MAX + 1;
    long kinds = 0;
    for (;;) {
        const ssize_t got = dos_seam.read(queue_, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return kinds;
        if (got <= 0) return -1;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            // Never 0: an event of no kind counts as one of every kind. A lost event
            // (an overflow) belongs to no watch.
            if (event.wd == watch_ || event.wd == -1) kinds |= event.mask != 0 ? event.mask : ~0u;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
        if (got + longest_event <= static_cast<ssize_t>(sizeof events)) return kinds;
    }
}

bool DosWriteWatch::quiet() {
    if (watch_ < 0) return false;
    const long kinds = drain();
    if (kinds < 0) release();
    if (kinds != 0) settled_ = false;
    return settled_;
}

bool DosWriteWatch::settle() {
    if (watch_ < 0) return false;
    const long kinds = drain();
    if (kinds < 0) release();
    settled_ = kinds >= 0 && (kinds & ~static_cast<long>(IN_MODIFY)) == 0;
    return settled_;
}

void DosWriteWatch::looked() { settled_ = watch_ >= 0; }

void DosWriteWatch::release() {
    if (queue_ >= 0) dos_seam.close(queue_);
    queue_ = -1;
    watch_ = -1;
    settled_ = false;
}
