/*
 * Pins down the far-string and memory helpers at their edges: which bytes change, what a
 * comparison returns, and what odd counts do. Each test works on small local buffers and shares no
 * state with the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/futil.h"

namespace {

// The characters { and ` stand just outside a to z in ASCII, so they catch a range that is one too
// wide.
TEST(FarStrUpr, ChangesOnlyAsciiLowerCaseLetters) {
    char text[] = "abc-xyz\x82\xE9{`Z";
    FARSTRUPR(text);
    EXPECT_STREQ(text, "ABC-XYZ\x82\xE9{`Z");
}

// The result is the difference of the first unequal bytes, not just its sign: 0x80 against the
// terminator gives -128 - 0.
TEST(FarStrCmp, ComparesSignedBytes) {
    struct Case {
        const char* s1;
        const char* s2;
        int16_t result;
    };
    for (const Case& c : {Case{"SAME", "SAME", 0}, Case{"B", "A", 1}, Case{"A", "B", -1},
                          Case{"AB\x80", "AB", -128}, Case{"AB", "AB\x80", 128},
                          Case{"\xFF", "\x01", -2}, Case{"", "", 0}, Case{"A", "", 65}}) {
        EXPECT_EQ(FARSTRCMP(c.s1, c.s2), c.result) << c.s1 << " / " << c.s2;
    }
}

TEST(FarStrNCmp, StopsAfterTheCountOrACommonEnd) {
    EXPECT_EQ(FARSTRNCMP("ABCD", "ABCE", 3), 0);
    EXPECT_EQ(FARSTRNCMP("ABCD", "ABCE", 4), -1);
    EXPECT_EQ(FARSTRNCMP("AB", "AB", 10), 0);
    // 0x90 is -112 as a signed byte, so the result is -112 - 67 = -179.
    EXPECT_EQ(FARSTRNCMP("AB\x90", "ABC", 3), static_cast<int16_t>(-112 - 'C'));
}

TEST(FarMem, ZeroOrNegativeCountsTouchNothing) {
    char block[4] = {'a', 'b', 'c', 'd'};
    const char source[4] = {'w', 'x', 'y', 'z'};
    for (int16_t count : {0, -1, -32768}) {
        FARMEMSET(block, 'Q', count);
        FARMEMMOVE(block, source, count);
    }
    EXPECT_EQ(std::string(block, 4), "abcd");
    // Only the low byte of the value is stored: 0x141 becomes 0x41, the letter A.
    FARMEMSET(block, 0x141, 2);
    FARMEMMOVE(block + 2, source, 1);
    EXPECT_EQ(std::string(block, 4), "AAwd");
}

TEST(FarStrCpyCat, CopyAndAppendWithTheTerminator) {
    char d[16];
    std::memset(d, '#', sizeof d);
    FARSTRCPY(d, "ZU");
    FARSTRCAT(d, "\\MSGS");
    EXPECT_STREQ(d, "ZU\\MSGS");
    EXPECT_EQ(FARSTRLEN(d), 7);
    EXPECT_EQ(FARSTRLEN(""), 0);
}

}  // namespace
