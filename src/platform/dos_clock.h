// Clock, timer ticks and pauses.
#pragma once

#include <time.h>

#include <cstdint>

// BIOS-style timer ticks since the program started, 18.2 per second (monotonic clock).
uint32_t DOS_TICKS();
// The monotonic clock's reading when the program started, from which DOS_TICKS
// counts (a test's fake clock sets its time from it).
struct timespec DOS_TICKS_START();
// A short sleep (about 1 ms) between two readings of the tick counter.
void DOS_TICK_POLL_PAUSE();
// Pauses, through the pause_ms seam.
void DOS_SLEEP_MS(unsigned milliseconds);
void DOS_SLEEP_SECONDS(unsigned seconds);

// The waits between the attempts at a request that another holder refuses, within a
// budget of timer ticks from the first attempt: pauses of 1 ms, doubling up to
// 8 ms, so that a range that is let go is taken within milliseconds (a posting
// holds its base for well under one) and a long wait costs the processor nothing.
class DOS_RETRY_PACER {
public:
    explicit DOS_RETRY_PACER(uint32_t budget_ticks) : start_(DOS_TICKS()), budget_(budget_ticks) {}
    // Pauses before the next attempt; false, without a pause, once the budget is spent.
    bool WAIT();

private:
    uint32_t start_;
    uint32_t budget_;
    unsigned next_ms_ = 1;
};

struct DOS_DATE_TIME {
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
DOS_DATE_TIME DOS_NOW();
// The time of day in hundredths of a second since midnight.
uint32_t DOS_TIME_OF_DAY_HUNDREDTHS();
