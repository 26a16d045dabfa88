/*
 * Turns system clock readings, taken through dos_seam, into timer ticks, local date and time, and
 * bounds for retried requests. Both ways of waiting, wait and next_wake, go through tell_when_due
 * first, which measures dos_ticks against the pacer's start. The budget is then judged by the same
 * reading that decided the notice.
 */
#include "platform/dos_clock.h"

#include <chrono>

#include "platform/dos_seams.h"

namespace {

struct timespec read_clock(clockid_t clock) {
    struct timespec now = {};
    dos_seam.clock_gettime(clock, &now);
    return now;
}

const struct timespec program_start = read_clock(CLOCK_MONOTONIC);

std::chrono::nanoseconds as_duration(const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

struct timespec dos_ticks_start() { return program_start; }

uint32_t dos_ticks() {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(as_duration(read_clock(CLOCK_MONOTONIC)) -
                                                                         as_duration(program_start));
    // 18.2 ticks per second: 182 ticks in 10,000,000 microseconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()) * 182 / 10000000);
}

void dos_tick_poll_pause() { dos_raw_pause_ms(1); }

uint32_t DosRetryPacer::tell_when_due() {
    // Unsigned subtraction keeps the difference right even when the tick count wraps past zero.
    uint32_t waited = dos_ticks() - start_;
    if (waited < budget_ && notice_.tell != nullptr && waited >= notice_ticks) {
        notice_.tell(notice_.what);
        // Cleared so that later calls stay silent and next_wake aims at the budget's end.
        notice_.tell = nullptr;
    }
    return waited;
}

bool DosRetryPacer::wait() {
    constexpr unsigned longest_pause_ms = 8;
    if (tell_when_due() >= budget_) return false;
    dos_sleep_ms(next_ms_);
    if (next_ms_ < longest_pause_ms) next_ms_ *= 2;
    return true;
}

std::optional<uint32_t> DosRetryPacer::next_wake() {
    if (tell_when_due() >= budget_) return std::nullopt;
    // With a budget of 91 ticks the wake is start_ + 18, then start_ + 91 once the notice is told;
    // a budget of 18 or less leaves no room for the notice.
    bool notice_pending = notice_.tell != nullptr && notice_ticks < budget_;
    return start_ + (notice_pending ? notice_ticks : budget_);
}

void dos_sleep_ms(unsigned milliseconds) { dos_seam.pause_ms(milliseconds); }

void dos_sleep_seconds(unsigned seconds) { dos_seam.pause_ms(seconds * 1000); }

DosDateTime dos_now() {
    // A single reading supplies seconds and hundredths, so the two cannot disagree across a
    // second's turn.
    struct timespec now = read_clock(CLOCK_REALTIME);
    struct tm local;
    dos_seam.localtime_r(&now.tv_sec, &local);
    return DosDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                         local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(now.tv_nsec / 10000000)};
}

uint32_t dos_time_of_day_hundredths() {
    // 23:59:59.99 gives 8280000 + 354000 + 5900 + 99 = 8639999, after which the count restarts at
    // 0.
    DosDateTime t = dos_now();
    return static_cast<uint32_t>(t.hour) * 360000 + static_cast<uint32_t>(t.minute) * 6000 +
           static_cast<uint32_t>(t.second) * 100 + static_cast<uint32_t>(t.hundredths);
}
