#include "support/futil.h"

#include <cstring>

#include "platform/ascii_case.h"

// Texts are compared as signed bytes, so 0x80-0xFF sort below the terminator.
static int16_t signed_byte(char c) { return static_cast<int8_t>(c); }

void FARMEMSET(void* s, int16_t BV, int16_t SLEN) {
    auto* d = static_cast<uint8_t*>(s);
    for (int16_t i = 0; i < SLEN; ++i) d[i] = static_cast<uint8_t>(BV);
}

// Every caller passes regions that do not overlap, for which one move is the
// ascending copy.
void FARMEMMOVE(void* to, const void* from, int16_t SLEN) {
    if (SLEN > 0) std::memmove(to, from, static_cast<size_t>(SLEN));
}

int16_t FARSTRLEN(const char* s) {
    int16_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

void FARSTRUPR(char* s) {
    for (; *s != '\0'; ++s) *s = ascii_upper(*s);
}

void FARSTRCPY(char* d, const char* s) {
    int16_t i = 0;
    do {
        d[i] = s[i];
    } while (s[i++] != '\0');
}

void FARSTRCAT(char* S1, const char* S2) { FARSTRCPY(S1 + FARSTRLEN(S1), S2); }

int16_t FARSTRCMP(const char* S1, const char* S2) {
    for (int i = 0;; ++i) {
        if (S1[i] != S2[i]) return static_cast<int16_t>(signed_byte(S1[i]) - signed_byte(S2[i]));
        if (S1[i] == '\0') return 0;
    }
}

int16_t FARSTRNCMP(const char* S1, const char* S2, int16_t MLEN) {
    for (int16_t i = 0; i < MLEN; ++i) {
        if (S1[i] != S2[i]) return static_cast<int16_t>(signed_byte(S1[i]) - signed_byte(S2[i]));
        if (S1[i] == '\0') return 0;
    }
    return 0;
}
