#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fake_clock.h"
#include "platform/dos_clock.h"

namespace {

using namespace std::chrono_literals;

// A tick is 10,000,000 / 182 = 54,945.05 microseconds.
TEST(DosClockTest, TicksAt18Point2PerSecond) {
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    struct {
        std::chrono::nanoseconds since_start;
        uint32_t ticks;
    } cases[] = {
        {0ns, 0},     {54945us, 0}, {54946us, 1},  {1s, 18},
        {1100ms, 20},  // 1.1 s are 20.02 ticks
        {10s, 182},   {1h, 65520},  {24h, 1572480},
    };
    for (const auto& c : cases) {
        clock.set_elapsed(c.since_start);
        EXPECT_EQ(dos_ticks(), c.ticks) << c.since_start.count() << " ns";
    }
}

TEST(DosClockTest, PausesWaitOnTheClockForTheirLength) {
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    clock.set_elapsed(0ns);
    dos_tick_poll_pause();
    dos_sleep_ms(250);
    dos_sleep_seconds(2);
    EXPECT_EQ(clock.pauses_ms(), (std::vector<unsigned>{1, 250, 2000}));
    EXPECT_EQ(clock.waited_ms(), 2251u);
    EXPECT_EQ(dos_ticks(), 40u);  // 2.251 s are 40.97 ticks
}

std::vector<uint32_t> told_at;  // the ticks at each notice
std::string told_what;
void tell(const char* what) {
    told_at.push_back(dos_ticks());
    told_what = what;
}

// The notice is told once, before the first pause that begins a second (18 ticks)
// into the wait, and the pauses go on as before; a wait within the second tells nothing.
TEST(DosClockTest, RetryPacerTellsItsNoticeOnceAfterASecond) {
    const struct {
        uint64_t stop_ms;  // the wait ends (the lock is had) after this much pausing
        std::vector<uint32_t> told_at;
    } cases[] = {{0, {}}, {980, {}}, {1500, {18}}, {UINT64_MAX, {18}}};
    for (const auto& c : cases) {
        SeamGuard seams;
        FakeClock& clock = seams.install_fake_clock();
        clock.set_elapsed(0ns);
        told_at.clear();
        DosRetryPacer pacer(182, {tell, "C:\\ZU\\MESSAGE.CTL"});
        while (clock.waited_ms() < c.stop_ms && pacer.wait()) {
        }
        EXPECT_EQ(told_at, c.told_at) << c.stop_ms;
        if (!c.told_at.empty()) {
            EXPECT_EQ(told_what, "C:\\ZU\\MESSAGE.CTL");
        }
        EXPECT_TRUE(std::all_of(clock.pauses_ms().begin(), clock.pauses_ms().end(),
                                [](unsigned ms) { return ms <= 8; }));
        if (c.stop_ms == UINT64_MAX) {
            EXPECT_EQ(dos_ticks(), 182u);  // the budget as before
        }
    }
}

std::vector<unsigned> pauses;
void record_pause(unsigned milliseconds) { pauses.push_back(milliseconds); }

TEST(DosClockTest, SleepsGoThroughThePauseSeam) {
    SeamGuard seams;
    dos_seam.pause_ms = record_pause;
    pauses.clear();
    dos_sleep_ms(250);
    dos_sleep_seconds(2);
    EXPECT_EQ(pauses, (std::vector<unsigned>{250, 2000}));
}

// The local clock, held still where it stands, so that both readings see one moment.
TEST(DosClockTest, TimeOfDayMatchesTheDate) {
    SeamGuard seams;
    seams.install_fake_clock();
    DosDateTime now = dos_now();
    uint32_t expected = static_cast<uint32_t>(now.hour * 360000 + now.minute * 6000 + now.second * 100 + now.hundredths);
    EXPECT_EQ(dos_time_of_day_hundredths(), expected);
    EXPECT_GE(now.weekday, 0);
    EXPECT_LE(now.weekday, 6);
}

std::vector<int> fields(const DosDateTime& t) {
    return {t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, t.hundredths};
}

// The wall clock read in UTC, so that the zone the tests run in does not matter.
TEST(DosClockTest, DateAndTimeOfTheWallClock) {
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    dos_seam.localtime_r = gmtime_r;
    struct {
        time_t seconds;
        std::chrono::nanoseconds fraction;
        std::vector<int> date_time;  // year, month, day, weekday, hour, minute, second, hundredths
        uint32_t hundredths_of_day;
    } cases[] = {
        {1798156799, 999999999ns, {2026, 12, 24, 4, 23, 59, 59, 99}, 8639999},
        {1798156800, 9999999ns, {2026, 12, 25, 5, 0, 0, 0, 0}, 0},  // hundredths are cut, not rounded
        {951827696, 120000000ns, {2000, 2, 29, 2, 12, 34, 56, 12}, 4529612},
        {0, 0ns, {1970, 1, 1, 4, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        clock.set_wall_time(c.seconds, c.fraction);
        EXPECT_EQ(fields(dos_now()), c.date_time) << c.seconds;
        EXPECT_EQ(dos_time_of_day_hundredths(), c.hundredths_of_day) << c.seconds;
    }
}

}  // namespace
