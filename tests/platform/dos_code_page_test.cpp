// Code page 437 to and from the terminal's character set.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_code_page.h"

namespace {

TEST(DosCodePage, UTF8TextBecomesCodePage437AndBack) {
    DosCodePage utf8("UTF-8");
    EXPECT_TRUE(utf8.utf8());
    const struct {
        std::string typed;
        std::string stored;
    } cases[] = {
        {"plain ASCII, as it is", "plain ASCII, as it is"},
        {"j\xC3\xBCrgen M\xC3\x9CLLER", "j\x81rgen M\x9ALLER"},       // ü, Ü
        {"\xC3\xA9t\xC3\xA9 \xE2\x95\x94\xE2\x95\x90", "\x82t\x82 \xC9\xCD"},   // é, box lines
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string stored, bad;
        ASSERT_TRUE(utf8.to_cp437(c.typed, stored, bad)) << c.typed;
        EXPECT_EQ(stored, c.stored);
        std::string back;
        for (char b : stored) back += static_cast<unsigned char>(b) < 0x80 ? std::string(1, b)
                                                                          : utf8.from_cp437(static_cast<uint8_t>(b));
        EXPECT_EQ(back, c.typed);
    }
}

// The refusal names the character as it was typed: the first one that code page 437
// lacks, or the bytes that are no character at all.
TEST(DosCodePage, ACharacterWithoutACodePage437FormIsNamed) {
    DosCodePage utf8("UTF-8");
    const struct {
        std::string typed;
        std::string bad;
    } cases[] = {
        {"price 5\xE2\x82\xAC or \xC5\x93", "\xE2\x82\xAC"},   // the euro sign comes first
        {"caf\xC3", "\xC3"},                                    // cut off inside a character
        {"bad \xFF byte", "\xFF"},
    };
    for (const auto& c : cases) {
        std::string stored, bad;
        EXPECT_FALSE(utf8.to_cp437(c.typed, stored, bad)) << c.typed;
        EXPECT_EQ(bad, c.bad);
    }
}

TEST(DosCodePage, AsciiAndAnUnknownCharsetRefuseEveryByteAbove127) {
    for (const char* charset : {"ANSI_X3.4-1968", "NO-SUCH-CHARSET"}) {
        DosCodePage page(charset);
        EXPECT_EQ(page.charset(), "ANSI_X3.4-1968");
        std::string stored, bad;
        EXPECT_TRUE(page.to_cp437("Sam", stored, bad));
        EXPECT_FALSE(page.to_cp437("S\xC3\xA4m", stored, bad));
        EXPECT_EQ(bad, "\xC3");
        EXPECT_EQ(page.from_cp437(0x81), "");
        EXPECT_EQ(page.from_cp437('A'), "A");
    }
}

TEST(DosCodePage, ALatin1TerminalGetsTheLettersItHas) {
    DosCodePage latin1("ISO-8859-1");
    EXPECT_FALSE(latin1.utf8());
    EXPECT_EQ(latin1.from_cp437(0x81), "\xFC");   // ü
    EXPECT_EQ(latin1.from_cp437(0xC9), "");       // no box lines in Latin-1
    std::string stored, bad;
    EXPECT_TRUE(latin1.to_cp437("M\xFCller", stored, bad));
    EXPECT_EQ(stored, "M\x81ller");
}

}  // namespace
