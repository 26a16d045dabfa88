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
