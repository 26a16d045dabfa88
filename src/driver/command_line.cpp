#include <cstdio>
#include <cstring>

#include "driver/error_reports.h"
#include "driver/run_options.h"
#include "platform/dos_console.h"

int16_t GOT_SLASH_A = 0;
int16_t GOT_SLASH_F = 0;
int16_t GOT_SLASH_M = 0;
int16_t GOT_SLASH_N = 0;
int16_t GOT_SLASH_R = 0;
int16_t GOT_SLASH_U = 0;

std::string PARMI = "MEMOCAST.OPT";
std::string PARMA;
std::string PARMAN;
std::string PARMM;

const char LEGITA[] = "*0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char HELPM[] = " Enter MEMOCAST ? ";
const char AL_W1[] = "Access level in _USER.CTL is";
const char AL_W2[] = "you specified";
const char AL_W3[] = "  No message sent.";

namespace {

// The longest option file name, and the longest message base path whose control
// file name ("\MESSAGE.CTL") still fits in a path.
constexpr size_t OPTION_FILE_WIDTH = 79;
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
void TAKE_ACCESS_LEVELS(const char* arg) {
    PARMA.clear();
    PARMAN.clear();
    if (arg[2] != '\0') {
        PARMA = arg[2];
        if (arg[3] != '\0') PARMAN = arg[3];
    }
    if (!PARMAN.empty() && std::strchr(LEGITA, PARMAN[0]) == nullptr) {
        PRINT_ERRORS(9, PARMAN);
        END_RUN(99);
    }
    GOT_SLASH_A = 1;
}

void TAKE_OPTION(const char* arg) {
    if (arg[0] != '/' && arg[0] != '-') NOT_AN_OPTION(arg);
    const char letter = UPPER_LETTER(arg[1]);
    const char* value = letter == '\0' ? arg + 1 : arg + 2;
    switch (letter) {
        case '?':
            HELP();
            END_RUN(0);
        case 'A':
            TAKE_ACCESS_LEVELS(arg);
            break;
        case 'F':
            GOT_SLASH_F = 1;
            break;
        case 'I':
            if (std::strlen(value) > OPTION_FILE_WIDTH) INVALID_OPTION(arg);
            if (*value != '\0') PARMI = value;
            break;
        case 'L':
            break;
        case 'M':
            if (std::strlen(value) > MESSAGE_BASE_WIDTH) INVALID_OPTION(arg);
            GOT_SLASH_M = 1;
            PARMM = value;
            GOT_SLASH_U = 1;
            break;
        case 'N':
            GOT_SLASH_N = 1;
            break;
        case 'R':
            GOT_SLASH_R = 1;
            break;
        case 'U':
            GOT_SLASH_U = 1;
            break;
        default:
            INVALID_OPTION(arg);
    }
}

}  // namespace

void PROCESS_COMMAND_LINE(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) TAKE_OPTION(argv[i]);
    if (GOT_SLASH_M == 1 && PARMAN.size() != 1) COMMAND_LINE_ERROR(11);
    if (GOT_SLASH_M == 1 && PARMM.size() < 2) COMMAND_LINE_ERROR(10);
    // /N leaves out every look-up, so it cannot go with the options that rely on one.
    if (GOT_SLASH_N == 1 && (GOT_SLASH_U == 1 || GOT_SLASH_M == 1 || GOT_SLASH_A == 1))
        COMMAND_LINE_ERROR(12);
}
