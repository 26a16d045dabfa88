// How a run ends early: the step that fails prints its line and throws RunEnd with
// the exit code; only main catches it. Unwinding on the way up releases every
// lock and handle the steps hold, through their owners, in the reverse order of
// taking them.
#pragma once

struct RunEnd {
    int code;
};

[[noreturn]] inline void end_run(int code) { throw RunEnd{code}; }
