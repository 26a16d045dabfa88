/*
 * Puts a simulated clock behind the platform's clock, sleep, timer and fcntl seams; it moves when
 * a test sets or advances it and when the code under test pauses. The constructor hooks static
 * functions into dos_seam, and these reach the one live object through a file-level pointer. A
 * pause advances both times, is recorded and then runs the hook. A blocking lock request becomes a
 * series of non-blocking tries with one-millisecond pauses between them, until the lock is had or
 * the simulated timer interrupts it.
 */
#include "common/fake_clock.h"

#include <fcntl.h>

#include <cerrno>
#include <numeric>
#include <stdexcept>

#include "platform/dos_clock.h"

namespace {

// The clock that the seams read: plain function pointers carry no state of their own.
FakeClock* installed = nullptr;

std::chrono::nanoseconds as_duration(const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

struct timespec as_timespec(std::chrono::nanoseconds d) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

std::chrono::nanoseconds real_time(clockid_t clock) {
    struct timespec now = {};
    dos_real_seams.clock_gettime(clock, &now);
    return as_duration(now);
}

}  // namespace

// Both times start at the real present, the monotonic one held as the distance from
// dos_ticks_start.
FakeClock::FakeClock()
    : elapsed_(real_time(CLOCK_MONOTONIC) - as_duration(dos_ticks_start())), wall_(real_time(CLOCK_REALTIME)) {
    // Thrown before any seam is touched, so the clock already installed keeps working.
    if (installed) throw std::logic_error("a fake clock is installed already");
    installed = this;
    dos_seam.clock_gettime = fake_clock_gettime;
    dos_seam.nanosleep = pause_on_fake_clock;
    dos_seam.pause_ms = dos_real_seams.pause_ms;
    dos_seam.timer_create = fake_timer_create;
    dos_seam.timer_settime = fake_timer_settime;
    dos_seam.timer_delete = fake_timer_delete;
    // Kept before it is replaced: the lock loop makes its tries through the fcntl found here.
    found_fcntl_ = dos_seam.fcntl;
    dos_seam.fcntl = fcntl_on_fake_clock;
}

FakeClock::~FakeClock() { installed = nullptr; }

void FakeClock::set_elapsed(std::chrono::nanoseconds since_start) { elapsed_ = since_start; }

void FakeClock::set_wall_time(time_t seconds, std::chrono::nanoseconds fraction) {
    wall_ = std::chrono::seconds(seconds) + fraction;
}

void FakeClock::advance(std::chrono::nanoseconds by) {
    elapsed_ += by;
    wall_ += by;
}

// The 64-bit zero makes the sum 64-bit too; a plain 0 would add up in int.
uint64_t FakeClock::waited_ms() const { return std::accumulate(pauses_ms_.begin(), pauses_ms_.end(), uint64_t{0}); }

int FakeClock::fake_clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock == CLOCK_MONOTONIC) {
        *now = as_timespec(as_duration(dos_ticks_start()) + installed->elapsed_);
    } else if (clock == CLOCK_REALTIME) {
        *now = as_timespec(installed->wall_);
    } else {
        return dos_real_seams.clock_gettime(clock, now);
    }
    return 0;
}

int FakeClock::pause_on_fake_clock(const struct timespec* length, struct timespec*) {
    installed->count_pause(as_duration(*length));
    return 0;
}

void FakeClock::count_pause(std::chrono::nanoseconds length) {
    advance(length);
    // Whole milliseconds only: a pause of 1.5 ms is recorded as 1, though the clock moves by all
    // of it.
    pauses_ms_.push_back(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()));
    // A copy, so that the hook may set another.
    std::function<void(std::size_t)> hook = hook_;
    if (hook) hook(pauses_ms_.size());
}

std::chrono::nanoseconds FakeClock::monotonic_now() const { return as_duration(dos_ticks_start()) + elapsed_; }

// One timer at a time, as a lock wait makes.
int FakeClock::fake_timer_create(clockid_t, struct sigevent*, timer_t* timer) {
    if (installed->timer_made_) throw std::logic_error("a second timer on the fake clock");
    installed->timer_made_ = true;
    *timer = timer_t{};
    return 0;
}

int FakeClock::fake_timer_settime(timer_t, int flags, const struct itimerspec* value, struct itimerspec*) {
    std::chrono::nanoseconds due = as_duration(value->it_value);
    // The due time is held as an absolute monotonic time, so a relative one is added to the
    // present.
    if ((flags & TIMER_ABSTIME) == 0) due += installed->monotonic_now();
    installed->timer_due_ = due;
    // A zero it_value disarms a POSIX timer, whatever due time was worked out above.
    if (value->it_value.tv_sec == 0 && value->it_value.tv_nsec == 0) installed->timer_due_.reset();
    installed->timer_interval_ = as_duration(value->it_interval);
    return 0;
}

int FakeClock::fake_timer_delete(timer_t) {
    installed->timer_made_ = false;
    installed->timer_due_.reset();
    return 0;
}

int FakeClock::fcntl_on_fake_clock(int fd, int command, struct flock* lock) {
    FakeClock& clock = *installed;
    if (command != F_OFD_SETLKW) return clock.found_fcntl_(fd, command, lock);
    for (;;) {
        if (clock.found_fcntl_(fd, F_OFD_SETLK, lock) == 0) return 0;
        // These two mean that another holds the lock; other errors go straight back to the caller.
        if (errno != EAGAIN && errno != EACCES) return -1;
        if (!clock.timer_due_) throw std::logic_error("a blocking lock request without a timer would wait forever");
        // An expired timer ends the wait with EINTR, as its signal would. A one-shot timer is then
        // spent; one due at 1000 ms with a 100 ms interval is next due at 1100 ms.
        if (clock.monotonic_now() >= *clock.timer_due_) {
            if (clock.timer_interval_.count() == 0) {
                clock.timer_due_.reset();
            } else {
                *clock.timer_due_ += clock.timer_interval_;
            }
            errno = EINTR;
            return -1;
        }
        // This moves the clock towards the due time, and the hook it runs can release the lock
        // before the next try.
        clock.count_pause(std::chrono::milliseconds(1));
    }
}
