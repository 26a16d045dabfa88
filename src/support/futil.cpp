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

int16_t FARPOS(const char* SEARCHTAG, const char* FULLTAG) {
    const int16_t find_len = FARSTRLEN(SEARCHTAG);
    const int16_t full_len = FARSTRLEN(FULLTAG);
    if (find_len == 0) return 0;
    for (int16_t at = 0; at <= full_len - find_len; ++at)
        if (FARSTRNCMP(SEARCHTAG, FULLTAG + at, find_len) == 0) return at;
    return -1;
}

void FARCOPY(char* D, const char* S, int16_t ST, int16_t SL) {
    const char* from = S + (ST - 1);
    for (int16_t i = 0; i < SL; ++i) {
        D[i] = from[i];
        if (from[i] == '\0') return;
    }
    D[SL] = '\0';
}

void FARCOPY_P(char* D, const char* S, int16_t EN) {
    for (int16_t i = 0; i < EN - 1; ++i) {
        D[i] = S[i];
        if (S[i] == '\0') return;
    }
    D[EN - 1] = '\0';
}

void FARDELETE(char* DESTIN, int16_t START, int16_t SIZE) {
    const int16_t old_len = FARSTRLEN(DESTIN);
    if (old_len == 0) return;
    // The cut comes first; with SIZE 0 the tail copied down is that terminator.
    DESTIN[START - 1] = '\0';
    if (START - 1 + SIZE < old_len) FARSTRCPY(DESTIN + START - 1, DESTIN + START - 1 + SIZE);
}
