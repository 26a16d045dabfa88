#include "platform/dos_clock.h"

#include <chrono>

#include "platform/dos_seams.h"

namespace {

struct timespec read_clock(clockid_t clock) {
    struct timespec now = {};
    DOS_SEAM.clock_gettime(clock, &now);
    return now;
}

const struct timespec program_start = read_clock(CLOCK_MONOTONIC);

std::chrono::nanoseconds as_duration(const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

struct timespec DOS_TICKS_START() { return program_start; }

uint32_t DOS_TICKS() {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(as_duration(read_clock(CLOCK_MONOTONIC)) -
                                                                         as_duration(program_start));
    // 18.2 ticks per second: 182 ticks in 10,000,000 microseconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()) * 182 / 10000000);
}

void DOS_TICK_POLL_PAUSE() { DOS_RAW_PAUSE_MS(1); }

bool DOS_RETRY_PACER::WAIT() {
    constexpr unsigned LONGEST_PAUSE_MS = 8;
    uint32_t waited = DOS_TICKS() - start_;
    if (waited >= budget_) return false;
    if (notice_.TELL != nullptr && waited >= NOTICE_TICKS) {
        notice_.TELL(notice_.WHAT);
        notice_.TELL = nullptr;
    }
    DOS_SLEEP_MS(next_ms_);
    if (next_ms_ < LONGEST_PAUSE_MS) next_ms_ *= 2;
    return true;
}

void DOS_SLEEP_MS(unsigned milliseconds) { DOS_SEAM.pause_ms(milliseconds); }

void DOS_SLEEP_SECONDS(unsigned seconds) { DOS_SEAM.pause_ms(seconds * 1000); }

DOS_DATE_TIME DOS_NOW() {
    struct timespec now = read_clock(CLOCK_REALTIME);
    struct tm local;
    DOS_SEAM.localtime_r(&now.tv_sec, &local);
    return DOS_DATE_TIME{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                         local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(now.tv_nsec / 10000000)};
}

uint32_t DOS_TIME_OF_DAY_HUNDREDTHS() {
    DOS_DATE_TIME t = DOS_NOW();
    return static_cast<uint32_t>(t.hour) * 360000 + static_cast<uint32_t>(t.minute) * 6000 +
           static_cast<uint32_t>(t.second) * 100 + static_cast<uint32_t>(t.hundredths);
}
