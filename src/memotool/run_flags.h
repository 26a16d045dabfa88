// memotool's flags that stand for memocast's options without a value (--swap for /R,
// say), shared by the commands that run memocast's steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "run/run_context.h"

struct RunFlag {
    const char* word;
    int16_t RunOptions::*option;
};

// Sets in OPTIONS the option of the flag of FLAGS that WORD names; false when it names none.
template <std::size_t count>
bool take_run_flag(const std::string& word, const RunFlag (&flags)[count], RunOptions& options) {
    for (const RunFlag& flag : flags) {
        if (word != flag.word) continue;
        options.*flag.option = 1;
        return true;
    }
    return false;
}
