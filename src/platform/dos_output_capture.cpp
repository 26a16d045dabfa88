/*
 * Points standard output's descriptor at a temporary file for the object's lifetime; a null
 * scratch_ marks a capture that never began, which take and the destructor pass over.
 */
#include "platform/dos_output_capture.h"

#include <unistd.h>

DosOutputCapture::DosOutputCapture() {
    std::fflush(stdout);
    scratch_ = std::tmpfile();
    if (scratch_ == nullptr) return;
    saved_ = dup(STDOUT_FILENO);
    if (saved_ < 0 || dup2(fileno(scratch_), STDOUT_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        std::fclose(scratch_);
        scratch_ = nullptr;
    }
}

DosOutputCapture::~DosOutputCapture() {
    if (scratch_ == nullptr) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::fclose(scratch_);
}

std::string DosOutputCapture::take() {
    std::string text;
    if (scratch_ == nullptr) return text;
    std::fflush(stdout);
    char buffer[4096];
    for (;;) {
        // The scratch descriptor shares its offset with standard output, so pread leaves alone the
        // place where the next print lands.
        ssize_t got = pread(fileno(scratch_), buffer, sizeof buffer, taken_);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        taken_ += got;
    }
    return text;
}
