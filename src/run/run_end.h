// How a run ends early: the step that fails prints its line and throws RunEnd with
// the exit code. main catches it and returns the code; the steps that look at a run
// without ending the process (the option file's whole-file check, memotool's options
// commands) catch it too and take the code as the step's verdict. Unwinding on the
// way up releases every lock and handle the steps hold, through their owners, in the
// reverse order of taking them.
#pragma once

#include <cstdint>
#include <string>

#include "host/error_reports.h"

struct RunEnd {
    int code;
};

[[noreturn]] inline void end_run(int code) { throw RunEnd{code}; }

// A step's refusal: the error line of ERROR (PRINT_ERRORS) with SUFFIX, then the run
// ends with 99.
[[noreturn]] inline void refuse_run(int16_t error, const std::string& suffix) {
    PRINT_ERRORS(error, suffix);
    end_run(99);
}

// A refusal whose line the table does not hold: TEXT and SUFFIX in the error line's
// layout, then the run ends with 99.
[[noreturn]] inline void refuse_line(const std::string& text, const std::string& suffix) {
    print_error_line(text, suffix);
    end_run(99);
}

// The same for a file that could not be opened, right after the failed open: the line
// that print_open_error gives (its own when descriptors ran out or the text is too
// large), then the run ends with 99.
[[noreturn]] inline void refuse_open(int16_t error, const std::string& path) {
    print_open_error(error, path);
    end_run(99);
}
