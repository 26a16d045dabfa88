#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_case.h"

namespace {

// Only a-z and A-Z have a case; the neighbours of the letters in ASCII and code page
// 437's accented letters (0x84 a-umlaut, 0x8E A-umlaut) stay as they are.
TEST(AsciiCase, OnlyTheAsciiLettersHaveACase) {
    struct {
        char c;
        bool letter;
        char upper, lower;
    } cases[] = {
        {'a', true, 'A', 'a'},    {'z', true, 'Z', 'z'},          {'A', true, 'A', 'a'},
        {'Z', true, 'Z', 'z'},    {'@', false, '@', '@'},         {'[', false, '[', '['},
        {'`', false, '`', '`'},   {'{', false, '{', '{'},         {'1', false, '1', '1'},
        {'\x84', false, '\x84', '\x84'}, {'\x8e', false, '\x8e', '\x8e'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_ascii_letter(c.c), c.letter) << int(c.c);
        EXPECT_EQ(ascii_upper(c.c), c.upper) << int(c.c);
        EXPECT_EQ(ascii_lower(c.c), c.lower) << int(c.c);
    }
}

TEST(AsciiCase, EqualIgnoringCase) {
    struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Zu.Cnf", "ZU.CNF", true},
        {"", "", true},
        {"ZU.CNF", "ZU.CN", false},
        {"\x84", "\x8e", false},  // a-umlaut and A-umlaut are two names
        {"@", "`", false},        // 0x40 and 0x60 differ by the case bit but are no letters
    };
    for (const auto& c : cases) EXPECT_EQ(ascii_equal_ignoring_case(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
