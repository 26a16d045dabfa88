// Steps of the posting program called in this process: what a step printed and the
// exit code it ended the run with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run/run_end.h"

struct StepResult {
    int code = -1;  // the run's exit code, -1 when the step returned
    std::string out;
};

template <class Step>
StepResult run_step(Step&& step) {
    ::testing::internal::CaptureStdout();
    StepResult result;
    try {
        step();
    } catch (const RunEnd& end) {
        result.code = end.code;
    }
    std::fflush(stdout);
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}
