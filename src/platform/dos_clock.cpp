#include "platform/dos_clock.h"

#include <chrono>
#include <ctime>

#include "platform/dos_file.h"

namespace {

const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();

}  // namespace

uint32_t DOS_TICKS() {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                         program_start);
    // 18.2 ticks per second: 182 ticks in 10,000,000 microseconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()) * 182 / 10000000);
}

void DOS_TICK_POLL_PAUSE() { DOS_RAW_PAUSE_MS(1); }

void DOS_SLEEP_MS(unsigned milliseconds) { DOS_SEAM.pause_ms(milliseconds); }

void DOS_SLEEP_SECONDS(unsigned seconds) { DOS_SEAM.pause_ms(seconds * 1000); }

DOS_DATE_TIME DOS_NOW() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    return DOS_DATE_TIME{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                         local.tm_hour,        local.tm_min,     local.tm_sec,  static_cast<int>(now.tv_nsec / 10000000)};
}

uint32_t DOS_TIME_OF_DAY_HUNDREDTHS() {
    DOS_DATE_TIME t = DOS_NOW();
    return static_cast<uint32_t>(t.hour) * 360000 + static_cast<uint32_t>(t.minute) * 6000 +
           static_cast<uint32_t>(t.second) * 100 + static_cast<uint32_t>(t.hundredths);
}
