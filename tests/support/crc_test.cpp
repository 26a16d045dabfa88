/*
 * Checks the 16-bit CRC step by feeding texts through it byte by byte and comparing the register's
 * high word with known answers, while the low word must keep its value.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/crc.h"

namespace {

// Feeds TEXT and then ZEROS zero bytes into REG, whose 16-bit register starts at 0.
uint16_t crc16_of(const std::string& text, int zeros, CrcRegister& reg) {
    reg.hi = 0;
    for (char c : text) CCITT_CRC_CALC(reg, static_cast<uint8_t>(c));
    for (int i = 0; i < zeros; ++i) CCITT_CRC_CALC(reg, 0);
    return reg.hi;
}

uint16_t crc16_of(const std::string& text, int zeros) {
    CrcRegister reg{0, 0};
    return crc16_of(text, zeros, reg);
}

// The sixteen zero bits carry the text's last bits through the register.
TEST(Crc16, KnownAnswersAfterTwoZeroBytes) {
    struct Case {
        const char* text;
        uint16_t crc;
    };
    for (const Case& c : {Case{"123456789", 0x31C3}, Case{"ABC", 0x3994}, Case{"abc", 0x9DD6},
                          Case{"", 0x0000}}) {
        EXPECT_EQ(crc16_of(c.text, 2), c.crc) << c.text;
    }
}

// Where char is signed, 0x80 would widen to -128; the cast in crc16_of passes 128.
TEST(Crc16, BytesWithTheHighBitSetAreDataNotSigns) {
    EXPECT_EQ(crc16_of("\x80\xFF", 2), 0x0568u);
}

TEST(Crc16, LeavesTheLowWordAlone) {
    CrcRegister reg{0, 0xBEEF};
    crc16_of("123456789", 2, reg);
    EXPECT_EQ(reg.lo, 0xBEEF);
}

}  // namespace
