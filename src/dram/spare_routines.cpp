// Record manager routines of the shared file format's toolkit that neither program
// calls yet, kept with their tests: the existence tests and the clock, whose
// readings are hundredths of a second since midnight.
#include "dram/spare_routines.h"

#include <cstdio>
#include <cstring>

#include "platform/dos_clock.h"
#include "platform/dos_directory.h"

namespace {

constexpr int directory_name_length = 139;
constexpr unsigned files_only = 0x07;
constexpr unsigned files_and_directories = 0x17;  // DOS attributes read-only 1, hidden 2, system 4, directory 0x10
constexpr uint32_t half_day = 4320000;

}  // namespace

int16_t FEXIST(const char* FNAME) { return dos_find_first(FNAME, files_only) ? 1 : 0; }

int16_t DEXIST(const char* DNAME) {
    char work[directory_name_length + 8];
    std::snprintf(work, sizeof work, "%.*s", directory_name_length, DNAME);
    size_t length = std::strlen(work);
    if (length > 0 && (work[length - 1] == '\\' || work[length - 1] == '/')) work[--length] = '\0';
    std::strcat(work, DNAME[0] == '/' ? "/*.*" : "\\*.*");
    return dos_find_first(work, files_and_directories) ? 1 : 0;
}

void REAL_TIME(uint32_t* t) { *t = dos_time_of_day_hundredths(); }

// A reading below the start lies after midnight: half days are added until it is
// not, which is exact for intervals under twelve hours.
uint32_t elapsed_between(uint32_t START, uint32_t now) {
    while (now < START) now += half_day;
    return now - START;
}

uint32_t ELAPSED(uint32_t START) {
    uint32_t now;
    REAL_TIME(&now);
    return elapsed_between(START, now);
}
