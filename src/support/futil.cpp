#include "support/futil.h"

// Texts are compared as signed bytes, so 0x80-0xFF sort below the terminator.
static int16_t SIGNED_BYTE(char c) { return static_cast<int8_t>(c); }

void FARMEMSET(void* S, int16_t BV, int16_t SLEN) {
    auto* d = static_cast<uint8_t*>(S);
    for (int16_t i = 0; i < SLEN; ++i) d[i] = static_cast<uint8_t>(BV);
}

void FARMEMMOVE(void* D, const void* S, int16_t SLEN) {
    auto* d = static_cast<uint8_t*>(D);
    const auto* s = static_cast<const uint8_t*>(S);
    for (int16_t i = 0; i < SLEN; ++i) d[i] = s[i];
}

int16_t FARSTRLEN(const char* S) {
    int16_t n = 0;
    while (S[n] != '\0') ++n;
    return n;
}

void FARSTRUPR(char* S) {
    for (; *S != '\0'; ++S)
        if (*S >= 'a' && *S <= 'z') *S = static_cast<char>(*S - 'a' + 'A');
}

void FARSTRCPY(char* D, const char* S) {
    int16_t i = 0;
    do {
        D[i] = S[i];
    } while (S[i++] != '\0');
}

void FARSTRCAT(char* S1, const char* S2) { FARSTRCPY(S1 + FARSTRLEN(S1), S2); }

int16_t FARSTRCMP(const char* S1, const char* S2) {
    for (int i = 0;; ++i) {
        if (S1[i] != S2[i]) return static_cast<int16_t>(SIGNED_BYTE(S1[i]) - SIGNED_BYTE(S2[i]));
        if (S1[i] == '\0') return 0;
    }
}

int16_t FARSTRNCMP(const char* S1, const char* S2, int16_t MLEN) {
    for (int16_t i = 0; i < MLEN; ++i) {
        if (S1[i] != S2[i]) return static_cast<int16_t>(SIGNED_BYTE(S1[i]) - SIGNED_BYTE(S2[i]));
        if (S1[i] == '\0') return 0;
    }
    return 0;
}
