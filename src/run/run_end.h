// How a run ends early: the step that fails prints its line and throws RUN_END with
// the exit code; only main catches it. Unwinding on the way up releases every
// lock and handle the steps hold, through their owners, in the reverse order of
// taking them.
#pragma once

struct RUN_END {
    int code;
};

[[noreturn]] inline void END_RUN(int code) { throw RUN_END{code}; }
