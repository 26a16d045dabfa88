// Clock, timer ticks and pauses.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>

// BIOS-style timer ticks since the program started, 18.2 per second (monotonic clock).
uint32_t dos_ticks();
inline constexpr double dos_ticks_per_second = 18.2;
// The monotonic clock's reading when the program started, from which dos_ticks
// counts (a test's fake clock sets its time from it).
struct timespec dos_ticks_start();
// A short sleep (about 1 ms) between two readings of the tick counter.
void dos_tick_poll_pause();
// Pauses, through the pause_ms seam.
void dos_sleep_ms(unsigned milliseconds);
void dos_sleep_seconds(unsigned seconds);

// What a long wait tells whoever watches it: TELL(WHAT), once the wait has gone on
// for about a second (notice_ticks). A notice without TELL tells nothing; WHAT (a
// file's name, say) must outlast the wait.
struct DosWaitNotice {
    void (*tell)(const char* what) = nullptr;
    const char* what = nullptr;
};
inline constexpr uint32_t notice_ticks = 18;

// The bound of a wait for a request that another holder refuses: a budget of timer
// ticks from the first attempt, with its notice. A lock waits in the system's queue
// until a wake that next_wake gives (dos_lock_waiting); other requests, and a lock
// without a timer, pause between attempts: 1 ms, doubling up to 8 ms, so that a range
// that is let go is taken within milliseconds and a long wait costs the processor
// nothing.
class DosRetryPacer {
public:
    explicit DosRetryPacer(uint32_t budget_ticks, DosWaitNotice notice = {})
        : start_(dos_ticks()), budget_(budget_ticks), notice_(notice) {}
    // Pauses before the next attempt; false, without a pause, once the budget is spent.
    // The notice is told before the first pause that begins a second or more after
    // the pacer was made.
    bool wait();
    // For a wait that the system ends (a blocking request with a timer): tells the
    // notice if it is due, then gives the tick, as dos_ticks counts, by which the wait
    // must wake (when the notice falls due, else when the budget ends); nothing once
    // the budget is spent.
    std::optional<uint32_t> next_wake();

private:
    // Tells the notice once the wait has gone on for notice_ticks; the ticks waited.
    uint32_t tell_when_due();

    uint32_t start_;
    uint32_t budget_;
    DosWaitNotice notice_;
    unsigned next_ms_ = 1;
};

struct DosDateTime {
    int year;        // e.g. 2026
    int month;       // 1-12
    int day;         // 1-31
    int weekday;     // 0 = Sunday
    int hour;        // 0-23
    int minute;
    int second;
    int hundredths;
};
// The local date and time.
DosDateTime dos_now();
// The time of day in hundredths of a second since midnight.
uint32_t dos_time_of_day_hundredths();
