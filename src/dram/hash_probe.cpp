// The key hash and the double-hashing probe sequence. Every program that shares the
// files computes both exactly so, or it would not find the records the others filed.
#include <array>

#include "dram/dram_internal.h"
#include "support/futil.h"

namespace {

// What shifting a byte's eight bits out of the top of the register does to it:
// entry T is the register after eight zero bits were shifted in behind T << 8.
constexpr std::array<uint16_t, 256> byte_steps = [] {
    std::array<uint16_t, 256> steps{};
    for (unsigned t = 0; t < 256; ++t) {
        uint16_t r = static_cast<uint16_t>(t << 8);
        for (int bit = 0; bit < 8; ++bit) r = static_cast<uint16_t>((r & 0x8000u) != 0 ? (r << 1) ^ 0x1021u : r << 1);
        steps[t] = r;
    }
    return steps;
}();

}  // namespace

// CRC-16 with polynomial 0x1021, initial value 0: the register CCITT_CRC_CALC holds
// after the key and two zero bytes have been shifted in. Shifting the key in a byte at
// a time, eight bits ahead of where it enters the register, leaves the register there
// after the key's last byte, which the two zero bytes would have brought it to.
uint16_t key_hash(const char* key) {
    uint16_t r = 0;
    for (const char* p = key; *p != '\0'; ++p) {
        r = static_cast<uint16_t>((r << 8) ^ byte_steps[(r >> 8) ^ static_cast<uint8_t>(*p)]);
    }
    return r;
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
