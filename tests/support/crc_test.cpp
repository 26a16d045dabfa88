#include <gtest/gtest.h>

#include <string>

#include "support/crc.h"

namespace {

// Feeds TEXT and then ZEROS zero bytes into REG, whose 16-bit register starts at 0.
uint16_t CRC16_OF(const std::string& text, int zeros, CRC_REGISTER& reg) {
    reg.HI = 0;
    for (char c : text) CCITT_CRC_CALC(reg, static_cast<uint8_t>(c));
    for (int i = 0; i < zeros; ++i) CCITT_CRC_CALC(reg, 0);
    return reg.HI;
}

uint16_t CRC16_OF(const std::string& text, int zeros) {
    CRC_REGISTER reg{0, 0};
    return CRC16_OF(text, zeros, reg);
}

TEST(Crc16, KnownAnswersAfterTwoZeroBytes) {
    struct Case {
        const char* text;
        uint16_t crc;
    };
    for (const Case& c : {Case{"123456789", 0x31C3}, Case{"ABC", 0x3994}, Case{"abc", 0x9DD6},
                          Case{"", 0x0000}}) {
        EXPECT_EQ(CRC16_OF(c.text, 2), c.crc) << c.text;
    }
}

TEST(Crc16, BytesWithTheHighBitSetAreDataNotSigns) {
    EXPECT_EQ(CRC16_OF("\x80\xFF", 2), 0x0568u);
}

TEST(Crc16, LeavesTheLowWordAlone) {
    CRC_REGISTER reg{0, 0xBEEF};
    CRC16_OF("123456789", 2, reg);
    EXPECT_EQ(reg.LO, 0xBEEF);
}

}  // namespace
