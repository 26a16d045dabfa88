// CCITT CRC step routines: each advances a CRC register by one data byte.
#pragma once

#include <cstdint>

// A CRC register: HI is the 16-bit register and the high half of the 32-bit one, LO
// the low half of the 32-bit one, which the 16-bit routine leaves alone. Each
// computation owns its register, so computations never disturb one another.
struct CrcRegister {
    uint16_t hi;
    uint16_t lo;
};

// Polynomial 0x1021, most significant bit first, data shifted into the bottom.
void CCITT_CRC_CALC(CrcRegister& reg, uint8_t byte);
