#include "platform/dos_write_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/dos_seams.h"

namespace {

// Every way the file's bytes, or what its name and length tell, may change.
constexpr uint32_t watched_events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

}  // namespace

bool DosWriteWatch::watch(int handle) {
    release();
    queue_ = dos_seam.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue_ < 0) return false;
    const std::string open_file = "/proc/self/fd/" + std::to_string(handle);
    if (dos_seam.inotify_add_watch(queue_, open_file.c_str(), watched_events) < 0) {
        release();
        return false;
    }
    return true;
}

// A read gives as many whole events as the buffer holds: one that leaves room for
// another of the longest found the queue empty, and no read more is made.
long DosWriteWatch::drain() {
    alignas(inotify_event) char events[4096];
    constexpr ssize_t longest_event = sizeof(inotify_event) + NAME_MAX + 1;
    long read_away = 0;
    for (;;) {
        const ssize_t got = dos_seam.read(queue_, events, sizeof events);
        if (got > 0) {
            ++read_away;
            if (got + longest_event <= static_cast<ssize_t>(sizeof events)) return read_away;
        } else if (got < 0 && errno == EAGAIN) {
            return read_away;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return -1;
        }
    }
}

bool DosWriteWatch::quiet() {
    if (queue_ < 0) return false;
    const long told = drain();
    if (told < 0) release();
    return told == 0;
}

bool DosWriteWatch::settle() {
    if (queue_ < 0) return false;
    if (drain() >= 0) return true;
    release();
    return false;
}

void DosWriteWatch::release() {
    if (queue_ >= 0) dos_seam.close(queue_);
    queue_ = -1;
}
