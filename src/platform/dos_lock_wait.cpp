// Lock waits that the system ends: a blocking request (F_OFD_SETLKW) sleeps in the
// kernel's queue of the range's waiters and is woken when the range is released, so a
// waiter does not lose the range to a newcomer that happened to ask between two of its
// polls. A per-thread timer bounds the request: its signal has a handler that does
// nothing, installed without SA_RESTART, so that its delivery ends the blocked fcntl
// with EINTR and the wait looks at the clock again.
#include <fcntl.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos_file.h"
#include "platform/dos_lock_request.h"
#include "platform/dos_seams.h"

namespace {

// A timer that signals the thread that made it is fired again this long after it is
// due, until it is set anew or deleted: a signal that arrives just before the request
// blocks interrupts nothing, and the next one ends the request.
constexpr long refire_ns = 5'000'000;

int wake_signal() { return SIGRTMIN; }

// Async-signal-safe: it touches nothing.
void on_wake(int) {}

// The moment, on the monotonic clock, at which dos_ticks reaches TICK (a microsecond
// late, since dos_ticks counts whole microseconds).
struct timespec tick_moment(uint32_t tick) {
    const struct timespec start = dos_ticks_start();
    const int64_t ns = static_cast<int64_t>(start.tv_nsec) + static_cast<int64_t>(tick) * 10'000'000'000 / 182 + 1000;
    return {start.tv_sec + static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The wait's timer on the monotonic clock, deleted when the wait ends. The handler
// stays installed after it: a signal still on its way then finds it, not the
// default action (which would end the process).
class WakeTimer {
public:
    WakeTimer() {
        struct sigaction action = {};
        action.sa_handler = on_wake;
        sigemptyset(&action.sa_mask);
        if (dos_seam.sigaction(wake_signal(), &action, nullptr) != 0) return;
        struct sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = wake_signal();
        event._sigev_un._tid = dos_seam.gettid();
        made_ = dos_seam.timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    }
    ~WakeTimer() {
        if (made_) dos_seam.timer_delete(timer_);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    // Signals the thread when dos_ticks reaches TICK, then again every refire_ns.
    bool arm(uint32_t tick) {
        if (!made_) return false;
        const struct itimerspec when = {{0, refire_ns}, tick_moment(tick)};
        return dos_seam.timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) == 0;
    }

private:
    bool made_ = false;
    timer_t timer_ = {};
};

}  // namespace

DosLockResult dos_lock_waiting(int handle, uint32_t offset, uint32_t length, DosRetryPacer& pacer) {
    DosLockResult result = dos_lock(handle, offset, length);
    if (result != dos_lock_retry) return result;
    WakeTimer timer;
    for (;;) {
        std::optional<uint32_t> wake = pacer.next_wake();
        if (!wake) return dos_lock_retry;
        if (timer.arm(*wake)) {
            const int error = dos_lock_request(handle, F_OFD_SETLKW, F_WRLCK, offset, length);
            if (error == 0) return dos_lock_done;
            if (error == EINTR) continue;
            // Refused without a wait (a file system that will not queue the request):
            // paced as a refused non-blocking request is.
            if (dos_lock_error_advice(error) != dos_lock_retry) return dos_lock_no_retry;
        }
        if (!pacer.wait()) return dos_lock_retry;
        result = dos_lock(handle, offset, length);
        if (result != dos_lock_retry) return result;
    }
}
