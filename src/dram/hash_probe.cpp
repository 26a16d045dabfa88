// The key hash and the double-hashing probe sequence. Every program that shares the
// files computes both exactly so, or it would not find the records the others filed.
#include "dram/dram_internal.h"
#include "support/crc.h"
#include "support/futil.h"

// CRC-16 with polynomial 0x1021, initial value 0, of the upper-cased key: the
// register holds it after the key and two zero bytes have been shifted in.
uint16_t CRC_CALC(DRAM_FCB* FCB) {
    CRC_REG_HI = 0;
    CRC_REG_LO = 0;
    FARSTRUPR(FCB->STRING_KEY);
    for (const char* p = FCB->STRING_KEY; *p != '\0'; ++p) CCITT_CRC_CALC(static_cast<uint8_t>(*p));
    CCITT_CRC_CALC(0);
    CCITT_CRC_CALC(0);
    return CRC_REG_HI;
}

uint16_t DELTA_CALC() {
    uint16_t delta = static_cast<uint16_t>((HASH_CRC >> 8) % HASH_MAX);
    return delta == 0 ? 1 : delta;
}

void START_HASH() {
    HASH_VALUE = HASH_FIRST = static_cast<uint16_t>(HASH_CRC % HASH_MAX);
    DELTA_HASH = DELTA_CALC();
    SEARCH = 1;
    HASH_VISITED = 1;
}

// The sum is formed in 16 bits and loses its carry before the reduction; at the
// largest size that skips slots, so a probe also ends once it has visited as many
// slots as the table has.
uint16_t NEXT_HASH() {
    HASH_VALUE = static_cast<uint16_t>(static_cast<uint16_t>(HASH_VALUE + DELTA_HASH) % HASH_MAX);
    ++HASH_VISITED;
    if (HASH_VALUE == HASH_FIRST || HASH_VISITED > HASH_MAX) return 0;
    return 1;
}
