#include "common/seam_guard.h"

#include "common/fake_clock.h"
#include "platform/dos_path.h"

// The platform's memory of directories is dropped on the way in and out, so that a
// test's replaced directory seams are asked, and leave nothing behind.
SeamGuard::SeamGuard() : saved_(dos_seam) { dos_forget_directories(); }

SeamGuard::~SeamGuard() {
    clock_.reset();
    dos_seam = saved_;
    dos_forget_directories();
}

FakeClock& SeamGuard::install_fake_clock() {
    if (!clock_) clock_.reset(new FakeClock());
    return *clock_;
}
