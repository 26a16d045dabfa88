#include <unistd.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace {

TEST(DosClockTest, TicksAt18Point2PerSecond) {
    auto before = std::chrono::steady_clock::now();
    uint32_t start = DOS_TICKS();
    usleep(1100000);
    uint32_t passed = DOS_TICKS() - start;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - before;
    EXPECT_GE(passed, 19u);  // 1.1 s are 20.02 ticks
    EXPECT_LE(passed, elapsed.count() * 18.2 + 1);
}

std::vector<unsigned> pauses;
void record_pause(unsigned milliseconds) { pauses.push_back(milliseconds); }

TEST(DosClockTest, SleepsGoThroughThePauseSeam) {
    DOS_SEAMS saved = DOS_SEAM;
    DOS_SEAM.pause_ms = record_pause;
    pauses.clear();
    DOS_SLEEP_MS(250);
    DOS_SLEEP_SECONDS(2);
    DOS_SEAM = saved;
    EXPECT_EQ(pauses, (std::vector<unsigned>{250, 2000}));
}

TEST(DosClockTest, TimeOfDayMatchesTheDate) {
    DOS_DATE_TIME now = DOS_NOW();
    uint32_t hundredths = DOS_TIME_OF_DAY_HUNDREDTHS();
    uint32_t expected = static_cast<uint32_t>(now.hour * 360000 + now.minute * 6000 + now.second * 100 + now.hundredths);
    EXPECT_GE(hundredths, expected);
    EXPECT_LT(hundredths - expected, 100u);  // unless midnight passed in between
    EXPECT_GE(now.weekday, 0);
    EXPECT_LE(now.weekday, 6);
}

}  // namespace
