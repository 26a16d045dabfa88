// Record manager routines of the shared file format's toolkit that neither program
// calls yet, kept with their tests: the existence tests and the clock, whose
// readings are hundredths of a second since midnight.
#include "dram/spare_routines.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_clock.h"
#include "platform/dos_directory.h"

namespace {

constexpr int DIRECTORY_NAME_LENGTH = 139;
constexpr unsigned FILES_ONLY = 0x07;
constexpr unsigned FILES_AND_DIRECTORIES = 0x17;
constexpr uint32_t HALF_DAY = 4320000;

}  // namespace

int16_t FEXIST(const char* FNAME) { return DOS_FIND_FIRST(FNAME, FILES_ONLY) ? 1 : 0; }

int16_t DEXIST(const char* DNAME) {
    char work[DIRECTORY_NAME_LENGTH + 8];
    std::snprintf(work, sizeof work, "%.*s", DIRECTORY_NAME_LENGTH, DNAME);
    size_t length = std::strlen(work);
    if (length > 0 && (work[length - 1] == '\\' || work[length - 1] == '/')) work[--length] = '\0';
    std::strcat(work, DNAME[0] == '/' ? "/*.*" : "\\*.*");
    return DOS_FIND_FIRST(work, FILES_AND_DIRECTORIES) ? 1 : 0;
}

void REAL_TIME(uint32_t* T) { *T = DOS_TIME_OF_DAY_HUNDREDTHS(); }

// A reading below the start lies after midnight: half days are added until it is
// not, which is exact for intervals under twelve hours.
uint32_t ELAPSED_BETWEEN(uint32_t START, uint32_t NOW) {
    while (NOW < START) NOW += HALF_DAY;
    return NOW - START;
}

uint32_t ELAPSED(uint32_t START) {
    uint32_t now;
    REAL_TIME(&now);
    return ELAPSED_BETWEEN(START, now);
}
