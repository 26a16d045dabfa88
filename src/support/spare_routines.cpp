// Support routines of the shared file format's toolkit that neither program calls
// yet, kept with their tests: the 32-bit CRC step and the positional text helpers.
#include "support/spare_routines.h"

#include "support/futil.h"

void CCITT_CRC32_CALC(CrcRegister& reg, uint8_t byte) {
    uint32_t r = (static_cast<uint32_t>(reg.hi) << 16) | reg.lo;
    for (int bit = 0; bit < 8; ++bit) {
        const bool low = (r & 1u) != 0;
        r = (r >> 1) | (static_cast<uint32_t>((byte >> bit) & 1u) << 31);
        if (low) r ^= 0xEDB88320u;
    }
    reg.hi = static_cast<uint16_t>(r >> 16);
    reg.lo = static_cast<uint16_t>(r);
}

int16_t FARPOS(const char* SEARCHTAG, const char* FULLTAG) {
    const int16_t find_len = FARSTRLEN(SEARCHTAG);
    const int16_t full_len = FARSTRLEN(FULLTAG);
    if (find_len == 0) return 0;
    for (int16_t at = 0; at <= full_len - find_len; ++at)
        if (FARSTRNCMP(SEARCHTAG, FULLTAG + at, find_len) == 0) return at;
    return -1;
}

void FARCOPY(char* d, const char* s, int16_t ST, int16_t SL) {
    const char* from = s + (ST - 1);
    for (int16_t i = 0; i < SL; ++i) {
        d[i] = from[i];
        if (from[i] == '\0') return;
    }
    d[SL] = '\0';
}

void FARCOPY_P(char* d, const char* s, int16_t EN) {
    for (int16_t i = 0; i < EN - 1; ++i) {
        d[i] = s[i];
        if (s[i] == '\0') return;
    }
    d[EN - 1] = '\0';
}

void FARDELETE(char* DESTIN, int16_t START, int16_t SIZE) {
    const int16_t old_len = FARSTRLEN(DESTIN);
    if (old_len == 0) return;
    // The cut comes first; with SIZE 0 the tail copied down is that terminator.
    DESTIN[START - 1] = '\0';
    if (START - 1 + SIZE < old_len) FARSTRCPY(DESTIN + START - 1, DESTIN + START - 1 + SIZE);
}
