// The toolkit's support routines that neither program calls yet: the 32-bit CRC step
// and the positional text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/spare_routines.h"

namespace {

// The register holds the CRC as two words, hi first: 0x2DFD and 0x2D88 make 0x2DFD2D88. Four zero
// bytes are needed here, one for each byte of the register.
TEST(Crc32, KnownAnswerAfterFourZeroBytes) {
    CrcRegister reg{0, 0};
    for (char c : std::string("123456789")) CCITT_CRC32_CALC(reg, static_cast<uint8_t>(c));
    for (int i = 0; i < 4; ++i) CCITT_CRC32_CALC(reg, 0);
    EXPECT_EQ(reg.hi, 0x2DFD);
    EXPECT_EQ(reg.lo, 0x2D88);
}

// Offsets count from 0 and case matters. An empty text is found at 0 even in an empty one, and -1
// means not found.
TEST(FarPos, FindsTheFirstWholeOccurrence) {
    struct Case {
        const char* find;
        const char* in;
        int16_t offset;
    };
    for (const Case& c : {Case{"CD", "ABCDCD", 2}, Case{"", "ANYTHING", 0}, Case{"", "", 0},
                          Case{"XYZ", "XY", -1}, Case{"cd", "ABCD", -1}, Case{"ABCD", "ABCD", 0},
                          Case{"D", "ABCD", 3}, Case{"Q", "ABCD", -1}}) {
        EXPECT_EQ(FARPOS(c.find, c.in), c.offset) << c.find << " in " << c.in;
    }
}

// Positions count from 1 here, unlike the offsets of FARPOS: start 2 with count 3 takes ELL. A
// count past the end stops at the end, and start 6, just behind the last letter, gives an empty
// text.
TEST(FarCopy, CopiesACountFromAPositionAndEndsTheText) {
    struct Case {
        int16_t start;
        int16_t count;
        const char* result;
    };
    for (const Case& c : {Case{2, 3, "ELL"}, Case{4, 10, "LO"}, Case{1, 5, "HELLO"},
                          Case{1, 0, ""}, Case{6, 3, ""}}) {
        char d[16];
        std::memset(d, '#', sizeof d);
        FARCOPY(d, "HELLO", c.start, c.count);
        EXPECT_STREQ(d, c.result) << c.start << "," << c.count;
    }
}

// The room includes the terminator: a room of 4 holds HEL and its zero byte, so d[4] must still be
// the filler.
TEST(FarCopyP, NeverFillsMoreThanTheRoom) {
    struct Case {
        int16_t room;
        const char* result;
    };
    for (const Case& c : {Case{4, "HEL"}, Case{1, ""}, Case{6, "HELLO"}, Case{20, "HELLO"}}) {
        char d[24];
        std::memset(d, '#', sizeof d);
        FARCOPY_P(d, "HELLO", c.room);
        EXPECT_STREQ(d, c.result) << c.room;
        // HELLO with its terminator takes 6 bytes, so smaller rooms are the ones that cut it.
        if (c.room < 6) {
            EXPECT_EQ(d[c.room], '#') << "wrote past the room of " << c.room;
        }
    }
}

// Positions count from 1: start 2 with size 3 drops BCD. A size past the end removes the rest, a
// start behind the text changes nothing, and a size of 0 ends the text at the start position,
// leaving A.
TEST(FarDelete, RemovesFromAPosition) {
    struct Case {
        const char* text;
        int16_t start;
        int16_t size;
        const char* result;
    };
    for (const Case& c : {Case{"ABCDEF", 2, 3, "AEF"}, Case{"ABCDEF", 4, 5, "ABC"},
                          Case{"ABCDEF", 1, 6, ""}, Case{"ABCDEF", 1, 1, "BCDEF"},
                          Case{"ABCDEF", 7, 2, "ABCDEF"}, Case{"ABCDEF", 2, 0, "A"},
                          Case{"", 1, 3, ""}}) {
        char d[16];
        std::strcpy(d, c.text);
        FARDELETE(d, c.start, c.size);
        EXPECT_STREQ(d, c.result) << c.text << " " << c.start << "," << c.size;
    }
}

}  // namespace
