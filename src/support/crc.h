// CCITT CRC step routines: each advances the CRC register by one data byte.
#pragma once

#include <cstdint>

// The CRC register: the 16-bit register, and the high half of the 32-bit one.
extern uint16_t CRC_REG_HI;
// The low half of the 32-bit register; the 16-bit routine leaves it alone.
extern uint16_t CRC_REG_LO;

// Polynomial 0x1021, most significant bit first, data shifted into the bottom.
void CCITT_CRC_CALC(uint8_t byte);
// Reflected polynomial 0xEDB88320, least significant bit first, same shift-register form.
void CCITT_CRC32_CALC(uint8_t byte);
