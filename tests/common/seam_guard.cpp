#include "common/seam_guard.h"

#include "common/fake_clock.h"

SeamGuard::SeamGuard() : saved_(DOS_SEAM) {}

SeamGuard::~SeamGuard() {
    clock_.reset();
    DOS_SEAM = saved_;
}

FakeClock& SeamGuard::install_fake_clock() {
    if (!clock_) clock_.reset(new FakeClock());
    return *clock_;
}
