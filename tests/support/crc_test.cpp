#include <gtest/gtest.h>

#include <string>

#include "support/crc.h"

namespace {

// Feeds TEXT and then ZEROS zero bytes into a register that starts at 0.
uint16_t CRC16_OF(const std::string& text, int zeros) {
    CRC_REG_HI = 0;
    for (char c : text) CCITT_CRC_CALC(static_cast<uint8_t>(c));
    for (int i = 0; i < zeros; ++i) CCITT_CRC_CALC(0);
    return CRC_REG_HI;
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
    CRC_REG_LO = 0xBEEF;
    CRC16_OF("123456789", 2);
    EXPECT_EQ(CRC_REG_LO, 0xBEEF);
}

TEST(Crc32, KnownAnswerAfterFourZeroBytes) {
    CRC_REG_HI = 0;
    CRC_REG_LO = 0;
    for (char c : std::string("123456789")) CCITT_CRC32_CALC(static_cast<uint8_t>(c));
    for (int i = 0; i < 4; ++i) CCITT_CRC32_CALC(0);
    EXPECT_EQ(CRC_REG_HI, 0x2DFD);
    EXPECT_EQ(CRC_REG_LO, 0x2D88);
}

}  // namespace
