#include "common/fake_clock.h"

#include <numeric>
#include <stdexcept>

#include "platform/dos_clock.h"

namespace {

// The clock that the seams read: plain function pointers carry no state of their own.
FakeClock* installed = nullptr;

std::chrono::nanoseconds as_duration(const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

struct timespec as_timespec(std::chrono::nanoseconds d) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

std::chrono::nanoseconds real_time(clockid_t clock) {
    struct timespec now = {};
    dos_real_seams.clock_gettime(clock, &now);
    return as_duration(now);
}

}  // namespace

FakeClock::FakeClock()
    : elapsed_(real_time(CLOCK_MONOTONIC) - as_duration(dos_ticks_start())), wall_(real_time(CLOCK_REALTIME)) {
    if (installed) throw std::logic_error("a fake clock is installed already");
    installed = this;
    dos_seam.clock_gettime = fake_clock_gettime;
    dos_seam.nanosleep = pause_on_fake_clock;
    dos_seam.pause_ms = dos_real_seams.pause_ms;
}

FakeClock::~FakeClock() { installed = nullptr; }

void FakeClock::set_elapsed(std::chrono::nanoseconds since_start) { elapsed_ = since_start; }

void FakeClock::set_wall_time(time_t seconds, std::chrono::nanoseconds fraction) {
    wall_ = std::chrono::seconds(seconds) + fraction;
}

void FakeClock::advance(std::chrono::nanoseconds by) {
    elapsed_ += by;
    wall_ += by;
}

uint64_t FakeClock::waited_ms() const { return std::accumulate(pauses_ms_.begin(), pauses_ms_.end(), uint64_t{0}); }

int FakeClock::fake_clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock == CLOCK_MONOTONIC) {
        *now = as_timespec(as_duration(dos_ticks_start()) + installed->elapsed_);
    } else if (clock == CLOCK_REALTIME) {
        *now = as_timespec(installed->wall_);
    } else {
        return dos_real_seams.clock_gettime(clock, now);
    }
    return 0;
}

int FakeClock::pause_on_fake_clock(const struct timespec* length, struct timespec*) {
    std::chrono::nanoseconds paused = as_duration(*length);
    installed->advance(paused);
    installed->pauses_ms_.push_back(
        static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(paused).count()));
    // A copy, so that the hook may set another.
    std::function<void(std::size_t)> hook = installed->hook_;
    if (hook) hook(installed->pauses_ms_.size());
    return 0;
}
