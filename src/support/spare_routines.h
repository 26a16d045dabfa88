// Support routines of the shared file format's toolkit that neither program calls
// yet, kept with their tests: the 32-bit CRC step and the positional text helpers.
#pragma once

#include <cstdint>

#include "support/crc.h"

// Reflected polynomial 0xEDB88320, least significant bit first, in the shift-register
// form of CCITT_CRC_CALC, over both halves of the register.
void CCITT_CRC32_CALC(CrcRegister& reg, uint8_t byte);

// The offset of the first whole occurrence of SEARCHTAG in FULLTAG, 0 for an empty
// SEARCHTAG, -1 when there is none.
int16_t FARPOS(const char* SEARCHTAG, const char* FULLTAG);
// Copies at most SL bytes of S from position ST (1 is the first) into D, ending the text.
void FARCOPY(char* d, const char* s, int16_t ST, int16_t SL);
// Copies S into D, which has room for EN bytes with the terminator.
void FARCOPY_P(char* d, const char* s, int16_t EN);
// Removes SIZE bytes of DESTIN from position START (1 is the first).
void FARDELETE(char* DESTIN, int16_t START, int16_t SIZE);
