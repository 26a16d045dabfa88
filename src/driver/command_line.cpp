#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

#include "driver/help_and_banner.h"
#include "host/error_reports.h"
#include "platform/ascii_case.h"
#include "run/run_end.h"

namespace {

const char LEGITA[] = "*0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";  // new levels
const char HELPM[] = " Enter MEMOCAST ? ";

// The longest message base path whose control file name ("\MESSAGE.CTL") still fits
// in a path.
constexpr size_t message_base_width = 67;

// An argument that is not an option at all.
[[noreturn]] void not_an_option(const char* arg) {
    std::printf("MEMOCAST: Invalid Option ==> %s %c\n", arg, 7);
    HELP();
    end_run(99);
}

// An option the program does not know, or a value it cannot hold.
[[noreturn]] void invalid_option(const char* arg) {
    std::printf("\nMEMOCAST: Invalid Option ==> %s %c\n\n", arg, 7);
    HELP();
    end_run(99);
}

[[noreturn]] void command_line_error(int16_t error_num) { refuse_run(error_num, HELPM); }

// /Axy: x the level the caller must have, y the level the caller is to get.
void take_access_levels(RunOptions& o, const char* arg) {
    o.PARMA.clear();
    o.PARMAN.clear();
    if (arg[2] != '\0') {
        o.PARMA = arg[2];
        if (arg[3] != '\0') o.PARMAN = arg[3];
    }
    if (!o.PARMAN.empty() && std::strchr(LEGITA, o.PARMAN[0]) == nullptr) refuse_run(9, o.PARMAN);
    o.GOT_SLASH_A = 1;
}

void take_option(RunOptions& o, const char* arg) {
    if (arg[0] != '/' && arg[0] != '-') not_an_option(arg);
    const char letter = ascii_upper(arg[1]);
    const char* value = letter == '\0' ? arg + 1 : arg + 2;
    switch (letter) {
        case '?':
            HELP();
            end_run(0);
        case 'A':
            take_access_levels(o, arg);
            break;
        case 'F':
            o.GOT_SLASH_F = 1;
            break;
        case 'I':
            if (std::strlen(value) > option_file_width) invalid_option(arg);
            if (*value != '\0') o.PARMI = value;
            break;
        case 'L':
            break;
        case 'M':
            if (std::strlen(value) > message_base_width) invalid_option(arg);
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
            invalid_option(arg);
    }
}

}  // namespace

void PROCESS_COMMAND_LINE(RunOptions& o, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) take_option(o, argv[i]);
    if (o.GOT_SLASH_M == 1 && o.PARMAN.size() != 1) command_line_error(11);
    if (o.GOT_SLASH_M == 1 && o.PARMM.size() < 2) command_line_error(10);
    if (no_lookup_conflicts(o)) command_line_error(12);
}
