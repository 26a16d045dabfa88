/*
 * Divides bit by bit, testing the top bit before the shift discards it.
 */
#include "support/crc.h"

void CCITT_CRC_CALC(CrcRegister& reg, uint8_t byte) {
    uint16_t r = reg.hi;
    for (int bit = 7; bit >= 0; --bit) {
        const bool top = (r & 0x8000u) != 0;
        r = static_cast<uint16_t>((r << 1) | ((byte >> bit) & 1u));
        if (top) r ^= 0x1021u;
    }
    reg.hi = r;
}
