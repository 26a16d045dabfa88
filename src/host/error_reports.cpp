#include "host/error_reports.h"

#include <cstdio>

namespace {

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

void print_error_line(const std::string& text, const std::string& suffix) {
    std::printf("%s %s %s %c\n", "MEMOCAST:", text.c_str(), suffix.c_str(), 7);
}
