#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/futil.h"

namespace {

TEST(FarStrUpr, ChangesOnlyAsciiLowerCaseLetters) {
    char text[] = "abc-xyz\x82\xE9{`Z";
    FARSTRUPR(text);
    EXPECT_STREQ(text, "ABC-XYZ\x82\xE9{`Z");
}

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
    EXPECT_EQ(FARSTRNCMP("AB\x90", "ABC", 3), static_cast<int16_t>(-112 - 'C'));
}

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
        if (c.room < 6) {
            EXPECT_EQ(d[c.room], '#') << "wrote past the room of " << c.room;
        }
    }
}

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

TEST(FarMem, ZeroOrNegativeCountsTouchNothing) {
    char block[4] = {'a', 'b', 'c', 'd'};
    const char source[4] = {'w', 'x', 'y', 'z'};
    for (int16_t count : {0, -1, -32768}) {
        FARMEMSET(block, 'Q', count);
        FARMEMMOVE(block, source, count);
    }
    EXPECT_EQ(std::string(block, 4), "abcd");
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
