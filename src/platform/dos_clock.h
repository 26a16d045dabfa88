// Clock, timer ticks and pauses.
#pragma once

#include <time.h>

#include <cstdint>

// BIOS-style timer ticks since the program started, 18.2 per second (monotonic clock).
uint32_t DOS_TICKS();
inline constexpr double DOS_TICKS_PER_SECOND = 18.2;
// The monotonic clock's reading when the program started, from which DOS_TICKS
// counts (a test's fake clock sets its time from it).
struct timespec DOS_TICKS_START();
// A short sleep (about 1 ms) between two readings of the tick counter.
void DOS_TICK_POLL_PAUSE();
// Pauses, through the pause_ms seam.
void DOS_SLEEP_MS(unsigned milliseconds);
void DOS_SLEEP_SECONDS(unsigned seconds);

// What a long wait tells whoever watches it: TELL(WHAT), once the wait has gone on
// for about a second (NOTICE_TICKS). A notice without TELL tells nothing; WHAT (a
// file's name, say) must outlast the wait.
struct DOS_WAIT_NOTICE {
    void (*TELL)(const char* WHAT) = nullptr;
    const char* WHAT = nullptr;
};
inline constexpr uint32_t NOTICE_TICKS = 18;

// The waits between the attempts at a request that another holder refuses, within a
// budget of timer ticks from the first attempt: pauses of 1 ms, doubling up to
// 8 ms, so that a range that is let go is taken within milliseconds (a posting
// holds its base for well under one) and a long wait costs the processor nothing.
class DOS_RETRY_PACER {
public:
    explicit DOS_RETRY_PACER(uint32_t budget_ticks, DOS_WAIT_NOTICE notice = {})
        : start_(DOS_TICKS()), budget_(budget_ticks), notice_(notice) {}
    // Pauses before the next attempt; false, without a pause, once the budget is spent.
    // The notice is told before the first pause that begins a second or more after
    // the pacer was made.
    bool WAIT();

private:
    uint32_t start_;
    uint32_t budget_;
    DOS_WAIT_NOTICE notice_;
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
