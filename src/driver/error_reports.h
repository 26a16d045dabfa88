// The program's error lines: "MEMOCAST: <text> <suffix> <bell>".
#pragma once

#include <cstdint>
#include <string>

extern const char* const ERROR_MSGS[13];

// Writes the error line for ERROR_NUM (0-12) with MSG_SUFFIX; never ends the run.
int PRINT_ERRORS(int16_t ERROR_NUM, const std::string& MSG_SUFFIX);
