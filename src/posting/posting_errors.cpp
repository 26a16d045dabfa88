/*
 * Writes the line to standard output, with character 7, the bell, before the newline.
 */
#include "posting/posting_errors.h"

#include <cstdio>

void PRINT_POSTING_ERROR(const std::string& text, const std::string& suffix) {
    std::printf("%s %s %s %c\n", "MEMOCAST:", text.c_str(), suffix.c_str(), 7);
}
