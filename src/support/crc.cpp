#include "support/crc.h"

uint16_t CRC_REG_HI = 0;
uint16_t CRC_REG_LO = 0;

// The routines reach the register through these two references only.
static uint16_t* const CRC_HI_WORD = &CRC_REG_HI;
static uint16_t* const CRC_LO_WORD = &CRC_REG_LO;

void CCITT_CRC_CALC(uint8_t byte) {
    uint16_t r = *CRC_HI_WORD;
    for (int bit = 7; bit >= 0; --bit) {
        const bool top = (r & 0x8000u) != 0;
        r = static_cast<uint16_t>((r << 1) | ((byte >> bit) & 1u));
        if (top) r ^= 0x1021u;
    }
    *CRC_HI_WORD = r;
}

void CCITT_CRC32_CALC(uint8_t byte) {
    uint32_t r = (static_cast<uint32_t>(*CRC_HI_WORD) << 16) | *CRC_LO_WORD;
    for (int bit = 0; bit < 8; ++bit) {
        const bool low = (r & 1u) != 0;
        r = (r >> 1) | (static_cast<uint32_t>((byte >> bit) & 1u) << 31);
        if (low) r ^= 0xEDB88320u;
    }
    *CRC_HI_WORD = static_cast<uint16_t>(r >> 16);
    *CRC_LO_WORD = static_cast<uint16_t>(r);
}
