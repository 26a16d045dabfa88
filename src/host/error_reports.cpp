/*
 * Prints the program's error lines on standard output. Every line goes through print_error_line,
 * which alone knows the layout; PRINT_ERRORS finds its text by number, and print_open_error
 * replaces that text when the failed open had a more telling cause.
 */
#include "host/error_reports.h"

#include <cstdio>

#include "platform/dos_error.h"

namespace {

// The position is the error number that callers pass, such as 5 for a refused lock, so the order
// must stay and a new text goes at the end.
const char* const ERROR_MSGS[13] = {
    "Can not find =>",
    "Can not open =>",
    "The supplied message base is PUBLIC Only =>",
    "ZUMDIR.BBS does not contain =>",
    "_USER.CTL does not contain =>",
    "Unable to LOCK and Update =>",
    "Unable to UNLOCK =>",
    "The supplied message base is READ Only =>",
    "The supplied message base is PRIVATE Only =>",
    "The new access level is not allowed =>",
    "/M option requires a Message Base Pathname.",
    "/M option requires /aFT, ie Access From->To.",
    "/R option can only have a /I with it.",
};

}  // namespace

int PRINT_ERRORS(int16_t ERROR_NUM, const std::string& MSG_SUFFIX) {
    print_error_line(ERROR_MSGS[ERROR_NUM], MSG_SUFFIX);
    return 0;
}

void print_open_error(int16_t ERROR_NUM, const std::string& path) {
    switch (dos_open_cause()) {
    case DosOpenCause::too_many_open_files: print_error_line("Too many open files, can not open =>", path); break;
    case DosOpenCause::too_large: print_error_line("Too large to read =>", path); break;
    default: PRINT_ERRORS(ERROR_NUM, path);
    }
}

void print_error_line(const std::string& text, const std::string& suffix) {
    std::printf("%s %s %s %c\n", "MEMOCAST:", text.c_str(), suffix.c_str(), 7);
}
