// The guard of every test that replaces a platform seam.
#pragma once

#include <memory>

#include "platform/dos_seams.h"

class FakeClock;

// Saves the whole seam table when made and puts it back when it goes, so that a
// test's replacements end with its scope, however it leaves.
class SeamGuard {
public:
    SeamGuard();
    ~SeamGuard();
    SeamGuard(const SeamGuard&) = delete;
    SeamGuard& operator=(const SeamGuard&) = delete;

    // Replaces the clocks and the sleep by a fake clock for the guard's life (the
    // same one when asked again); see fake_clock.h.
    FakeClock& install_fake_clock();

private:
    DosSeams saved_;
    std::unique_ptr<FakeClock> clock_;
};
