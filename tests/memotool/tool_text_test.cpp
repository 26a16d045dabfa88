// Texts between the sysop and the host: typed names stored in code page 437, stored
// texts shown on the terminal and written into JSON.
#include <gtest/gtest.h>

#include <string>

#include "memotool/json_text.h"
#include "memotool/shown_text.h"
#include "memotool/tool_run.h"

namespace {

const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(ToolText, TypedTextIsStoredInCodePage437OrRefusedByName) {
    ToolRun utf8("UTF-8");
    std::string stored, why;
    ASSERT_TRUE(stored_text(utf8, "J\xC3\x9CRGEN", stored, why));
    EXPECT_EQ(stored, "J\x9ARGEN");
    EXPECT_FALSE(stored_text(utf8, "5 \xE2\x82\xAC", stored, why));
    EXPECT_EQ(why, "code page 437, the host's character set, has no \xE2\x82\xAC (U+20AC)");

    ToolRun ascii("ANSI_X3.4-1968");
    EXPECT_FALSE(stored_text(ascii, "J\xC3\x9CRGEN", stored, why));
    EXPECT_EQ(why, "\\xc3 is no character of ANSI_X3.4-1968, the terminal's character set (set LANG to the "
                   "terminal's, or give --raw to store bytes as typed)");
    ascii.raw = true;
    ASSERT_TRUE(stored_text(ascii, "J\xC3\x9CRGEN", stored, why));
    EXPECT_EQ(stored, "J\xC3\x9CRGEN");
}

// Control bytes and the backslash are escaped whatever the terminal; the letters of
// code page 437 are shown as the terminal's own unless it lacks them or --raw is given.
TEST(ToolText, StoredTextIsShownInTheTerminalsCharacterSet) {
    const std::string stored = "M\x81ller\t\x1B[2J\\\xC9";
    ToolRun utf8("UTF-8");
    EXPECT_EQ(shown_bytes(utf8, bytes(stored), stored.size()), "M\xC3\xBCller\\t\\x1b[2J\\\\\xE2\x95\x94");
    ToolRun latin1("ISO-8859-1");
    EXPECT_EQ(shown_bytes(latin1, bytes(stored), stored.size()), "M\xFCller\\t\\x1b[2J\\\\\\xc9");
    utf8.raw = true;
    EXPECT_EQ(shown_bytes(utf8, bytes(stored), stored.size()), "M\\x81ller\\t\\x1b[2J\\\\\\xc9");
    const uint8_t field[6] = {'A', 0x81, 0, 'Z', 'Z', 'Z'};
    EXPECT_EQ(shown_field(latin1, field, 6), "A\xFC");
}

TEST(ToolText, JsonStringsAreUTF8WithControlBytesEscaped) {
    const std::string stored = "M\x81ller \"q\" \\ \x01\r\n\x7F";
    ToolRun ascii_terminal("ANSI_X3.4-1968");   // JSON is UTF-8 whatever the terminal
    EXPECT_EQ(json_stored(ascii_terminal, bytes(stored), stored.size()),
              "\"M\xC3\xBCller \\\"q\\\" \\\\ \\u0001\\r\\n\\u007f\"");
    ascii_terminal.raw = true;
    EXPECT_EQ(json_stored(ascii_terminal, bytes(stored), 6), "\"M\\u0081ller\"");
    EXPECT_EQ(json_quoted("C:\\ZU \xC3\xBC \xFF"), "\"C:\\\\ZU \xC3\xBC \\u00ff\"");
    JsonObject object;
    object.add_number("number", 7).add_bool("deleted", false).add_text("base", "C:\\B").add_json("text", "null");
    EXPECT_EQ(object.line(), "{\"number\":7,\"deleted\":false,\"base\":\"C:\\\\B\",\"text\":null}");
}

}  // namespace
