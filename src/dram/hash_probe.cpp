// The key hash and the double-hashing probe sequence. Every program that shares the
// files computes both exactly so, or it would not find the records the others filed.
#include "dram/dram_internal.h"
#include "support/crc.h"
#include "support/futil.h"

// CRC-16 with polynomial 0x1021, initial value 0: the register holds it after the
// key and two zero bytes have been shifted in.
uint16_t KEY_HASH(const char* KEY) {
    CRC_REGISTER reg{0, 0};
    for (const char* p = KEY; *p != '\0'; ++p) CCITT_CRC_CALC(reg, static_cast<uint8_t>(*p));
    CCITT_CRC_CALC(reg, 0);
    CCITT_CRC_CALC(reg, 0);
    return reg.HI;
}

uint16_t CRC_CALC(DRAM_FCB* FCB) {
    FARSTRUPR(FCB->STRING_KEY);
    return KEY_HASH(FCB->STRING_KEY);
}

uint16_t DELTA_CALC(const HASH_PROBE& PROBE) {
    uint16_t delta = static_cast<uint16_t>((PROBE.HASH_CRC >> 8) % PROBE.HASH_MAX);
    return delta == 0 ? 1 : delta;
}

void START_HASH(HASH_PROBE& PROBE) {
    PROBE.HASH_VALUE = PROBE.HASH_FIRST = static_cast<uint16_t>(PROBE.HASH_CRC % PROBE.HASH_MAX);
    PROBE.DELTA_HASH = DELTA_CALC(PROBE);
    PROBE.SEARCH = 1;
    PROBE.HASH_VISITED = 1;
}

// The sum is formed in 16 bits and loses its carry before the reduction; at the
// largest size that skips slots, so a probe also ends once it has visited as many
// slots as the table has.
uint16_t NEXT_HASH(HASH_PROBE& PROBE) {
    PROBE.HASH_VALUE =
        static_cast<uint16_t>(static_cast<uint16_t>(PROBE.HASH_VALUE + PROBE.DELTA_HASH) % PROBE.HASH_MAX);
    ++PROBE.HASH_VISITED;
    if (PROBE.HASH_VALUE == PROBE.HASH_FIRST || PROBE.HASH_VISITED > PROBE.HASH_MAX) return 0;
    return 1;
}
