#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

#include "driver/help_and_banner.h"
#include "host/error_reports.h"
#include "run/run_end.h"

namespace {

const char LEGITA[] = "*0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";  // new levels
const char HELPM[] = " Enter MEMOCAST ? ";

// The longest message base path whose control file name ("\MESSAGE.CTL") still fits
// in a path.
constexpr size_t MESSAGE_BASE_WIDTH = 67;

char UPPER_LETTER(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// An argument that is not an option at all.
[[noreturn]] void NOT_AN_OPTION(const char* arg) {
    std::printf("MEMOCAST: Invalid Option ==> %s %c\n", arg, 7);
    HELP();
    END_RUN(99);
}

// An option the program does not know, or a value it cannot hold.
[[noreturn]] void INVALID_OPTION(const char* arg) {
    std::printf("\nMEMOCAST: Invalid Option ==> %s %c\n\n", arg, 7);
    HELP();
    END_RUN(99);
}

[[noreturn]] void COMMAND_LINE_ERROR(int16_t error_num) {
    PRINT_ERRORS(error_num, HELPM);
    END_RUN(99);
}

// /Axy: x the level the caller must have, y the level the caller is to get.
void TAKE_ACCESS_LEVELS(RUN_OPTIONS& o, const char* arg) {
    o.PARMA.clear();
    o.PARMAN.clear();
    if (arg[2] != '\0') {
        o.PARMA = arg[2];
        if (arg[3] != '\0') o.PARMAN = arg[3];
    }
    if (!o.PARMAN.empty() && std::strchr(LEGITA, o.PARMAN[0]) == nullptr) {
        PRINT_ERRORS(9, o.PARMAN);
        END_RUN(99);
    }
    o.GOT_SLASH_A = 1;
}

void TAKE_OPTION(RUN_OPTIONS& o, const char* arg) {
    if (arg[0] != '/' && arg[0] != '-') NOT_AN_OPTION(arg);
    const char letter = UPPER_LETTER(arg[1]);
    const char* value = letter == '\0' ? arg + 1 : arg + 2;
    switch (letter) {
        case '?':
            HELP();
            END_RUN(0);
        case 'A':
            TAKE_ACCESS_LEVELS(o, arg);
            break;
        case 'F':
            o.GOT_SLASH_F = 1;
            break;
        case 'I':
            if (std::strlen(value) > OPTION_FILE_WIDTH) INVALID_OPTION(arg);
            if (*value != '\0') o.PARMI = value;
            break;
        case 'L':
            break;
        case 'M':
            if (std::strlen(value) > MESSAGE_BASE_WIDTH) INVALID_OPTION(arg);
            o.GOT_SLASH_M = 1;
            o.PARMM = value;
            o.GOT_SLASH_U = 1;
            break;
        case 'N':
            o.GOT_SLASH_N = 1;
            break;
        case 'R':
            o.GOT_SLASH_R = 1;
            break;
        case 'U':
            o.GOT_SLASH_U = 1;
            break;
        default:
            INVALID_OPTION(arg);
    }
}

}  // namespace

void PROCESS_COMMAND_LINE(RUN_OPTIONS& o, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) TAKE_OPTION(o, argv[i]);
    if (o.GOT_SLASH_M == 1 && o.PARMAN.size() != 1) COMMAND_LINE_ERROR(11);
    if (o.GOT_SLASH_M == 1 && o.PARMM.size() < 2) COMMAND_LINE_ERROR(10);
    if (NO_LOOKUP_CONFLICTS(o)) COMMAND_LINE_ERROR(12);
}
