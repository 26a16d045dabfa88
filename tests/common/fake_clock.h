// A fake clock behind the platform's clock and sleep seams, so that tests drive time
// instead of waiting for it.
//
// SeamGuard::install_fake_clock() puts it in: CLOCK_MONOTONIC (dos_ticks) and
// CLOCK_REALTIME (dos_now) then read the fake's times, and every pause
// (dos_tick_poll_pause, dos_sleep_ms, dos_sleep_seconds) moves both on by its length
// at once, is counted, and runs the pause hook. It replaces the clock_gettime and
// nanosleep seams and puts the pause_ms seam back to the real pause, which sleeps
// through nanosleep. Both times start where the real clocks stand.
//
// It also stands in for the timer that bounds a blocking lock request: a timer set
// through the timer seams expires on the fake monotonic time, and a blocking request
// (F_OFD_SETLKW) through the fcntl seam asks, without blocking, through the fcntl seam
// it found, every millisecond of fake time; each of those milliseconds counts as a
// pause and runs the hook, so another handle can let go meanwhile. The request is had
// once granted, or ends with EINTR when the timer expires.
#pragma once

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/seam_guard.h"

class FakeClock {
public:
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // The monotonic time since the program started: dos_ticks() then gives exactly
    // the ticks of SINCE_START.
    void set_elapsed(std::chrono::nanoseconds since_start);
    // The wall-clock time (seconds and nanoseconds since the epoch) behind dos_now.
    void set_wall_time(time_t seconds, std::chrono::nanoseconds fraction = {});
    // Moves both times on, as a pause does, without counting a pause.
    void advance(std::chrono::nanoseconds by);

    // Every pause asked for so far, in milliseconds (the unit of every pause the
    // program makes), and their sum.
    const std::vector<unsigned>& pauses_ms() const { return pauses_ms_; }
    uint64_t waited_ms() const;
    // Runs HOOK after each pause has moved the clock on, with the pause's number
    // (1 for the first); e.g. another handle lets its lock go at the Nth pause.
    void on_pause(std::function<void(std::size_t pause_number)> hook) { hook_ = std::move(hook); }

private:
    friend class SeamGuard;
    FakeClock();
    static int fake_clock_gettime(clockid_t clock, struct timespec* now);
    // The nanosleep seam: no sleep, the clock moved on by LENGTH at once.
    static int pause_on_fake_clock(const struct timespec* length, struct timespec* left);
    void count_pause(std::chrono::nanoseconds length);
    static int fake_timer_create(clockid_t clock, struct sigevent* event, timer_t* timer);
    static int fake_timer_settime(timer_t timer, int flags, const struct itimerspec* value, struct itimerspec* old);
    static int fake_timer_delete(timer_t timer);
    static int fcntl_on_fake_clock(int fd, int command, struct flock* lock);
    std::chrono::nanoseconds monotonic_now() const;

    // The timer, when set: when it expires next (on the monotonic clock) and how
    // often after that.
    bool timer_made_ = false;
    std::optional<std::chrono::nanoseconds> timer_due_;
    std::chrono::nanoseconds timer_interval_{};
    int (*found_fcntl_)(int, int, struct flock*) = nullptr;

    std::chrono::nanoseconds elapsed_;
    std::chrono::nanoseconds wall_;
    std::vector<unsigned> pauses_ms_;
    std::function<void(std::size_t)> hook_;
};
