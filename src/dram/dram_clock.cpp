// Clock readings in hundredths of a second since midnight.
#include "dram/dram_internal.h"
#include "platform/dos_clock.h"

namespace {

constexpr uint32_t HALF_DAY = 4320000;

}  // namespace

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
