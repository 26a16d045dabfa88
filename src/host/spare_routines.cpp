/*
 * Waits by polling elapsed ticks; a zero TICKS returns without pausing.
 */
#include "host/spare_routines.h"

#include "platform/dos_clock.h"

void WAIT_TICKS(uint16_t TICKS) {
    uint32_t start = dos_ticks();
    while (dos_ticks() - start < TICKS) dos_tick_poll_pause();
}
