// The key hash and the double-hashing probe sequence. Every program that shares the
// files computes both exactly so, or it would not find the records the others filed.
#include "dram/dram_internal.h"
#include "support/crc.h"
#include "support/futil.h"

// CRC-16 with polynomial 0x1021, initial value 0: the register holds it after the
// key and two zero bytes have been shifted in.
uint16_t key_hash(const char* key) {
    CrcRegister reg{0, 0};
    for (const char* p = key; *p != '\0'; ++p) CCITT_CRC_CALC(reg, static_cast<uint8_t>(*p));
    CCITT_CRC_CALC(reg, 0);
    CCITT_CRC_CALC(reg, 0);
    return reg.hi;
}

uint16_t CRC_CALC(DramFcb* FCB) {
    FARSTRUPR(FCB->STRING_KEY);
    return key_hash(FCB->STRING_KEY);
}

uint16_t DELTA_CALC(const HashProbe& probe) {
    uint16_t delta = static_cast<uint16_t>((probe.HASH_CRC >> 8) % probe.HASH_MAX);
    return delta == 0 ? 1 : delta;
}

void START_HASH(HashProbe& probe) {
    probe.HASH_VALUE = probe.HASH_FIRST = static_cast<uint16_t>(probe.HASH_CRC % probe.HASH_MAX);
    probe.DELTA_HASH = DELTA_CALC(probe);
    probe.SEARCH = 1;
    probe.hash_visited = 1;
}

// The sum is formed in 16 bits and loses its carry before the reduction; at the
// largest size that skips slots, so a probe also ends once it has visited as many
// slots as the table has.
uint16_t NEXT_HASH(HashProbe& probe) {
    probe.HASH_VALUE =
        static_cast<uint16_t>(static_cast<uint16_t>(probe.HASH_VALUE + probe.DELTA_HASH) % probe.HASH_MAX);
    ++probe.hash_visited;
    if (probe.HASH_VALUE == probe.HASH_FIRST || probe.hash_visited > probe.HASH_MAX) return 0;
    return 1;
}
