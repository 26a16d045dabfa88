// Host services of the design that neither program calls any more, kept with their
// tests.
#pragma once

#include <cstdint>

// Returns after at least TICKS timer ticks (18.2 per second) have passed, polling the
// tick count; the posters' lock retries now pace themselves with DosRetryPacer.
void WAIT_TICKS(uint16_t TICKS);
