#include "host/spare_routines.h"

#include "platform/dos_clock.h"

void WAIT_TICKS(uint16_t TICKS) {
    uint32_t start = DOS_TICKS();
    while (DOS_TICKS() - start < TICKS) DOS_TICK_POLL_PAUSE();
}
