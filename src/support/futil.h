// Byte-string helpers over zero-terminated texts and byte blocks. Bytes compare as
// signed 8-bit values; counts, positions and results are signed 16-bit.
#pragma once

#include <cstdint>

void FARMEMSET(void* s, int16_t BV, int16_t SLEN);
void FARMEMMOVE(void* d, const void* s, int16_t SLEN);
int16_t FARSTRLEN(const char* s);
void FARSTRUPR(char* s);
void FARSTRCPY(char* d, const char* s);
void FARSTRCAT(char* S1, const char* S2);
int16_t FARSTRCMP(const char* S1, const char* S2);
int16_t FARSTRNCMP(const char* S1, const char* S2, int16_t MLEN);
