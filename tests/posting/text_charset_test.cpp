// MEMOCAST_TEXT_CHARSET: with UTF-8, option-file fields and text files written in
// UTF-8 are posted in code page 437 and a character that code page 437 lacks refuses
// the whole run before anything is written; without it, bytes stay as they are.
#include <gtest/gtest.h>

#include "posting/host_fixture.h"

namespace {

struct PostedCase {
    const char* name;
    std::string setting;  // MEMOCAST_TEXT_CHARSET, empty for none
    Group group;
    std::string text;      // the text file's bytes
    std::string sender;    // the record's sender as stored
    std::string subject;   // the record's subject as stored
    std::string block_text;  // the block's text after its marker line
};

Group utf8_group() {
    Group g;
    g.from = "J\xC3\xBCrgen";
    g.about = "Gr\xC3\xBC\xC3\x9F" "e";
    return g;
}

Group with_cp437() {
    Group g;
    g.from = "J\x81rgen";
    return g;
}

const PostedCase posted_cases[] = {
    {"UTF-8 fields and text converted", "UTF-8", utf8_group(), "Gr\xC3\xBC\xC3\x9F" "e %F\r\n\xE2\x94\x80\xE2\x94\x80\r\n",
     "J\x81rgen", "Gr\x81\xE1" "e", "Gr\x81\xE1" "e SAM\r\n\xC4\xC4\r\n"},
    {"the setting's name in another case", "utf8", utf8_group(), "\xC3\x84\r\n", "J\x81rgen", "Gr\x81\xE1" "e",
     "\x8E\r\n"},
    {"code page 437 already, taken as it is", "UTF-8", with_cp437(), "Gr\x81\xE1" "e\r\n", "J\x81rgen",
     "Welcome aboard", "Gr\x81\xE1" "e\r\n"},
    {"no setting: UTF-8 stays its bytes", "", utf8_group(), "Gr\xC3\xBC\xC3\x9F" "e\r\n", "J\xC3\xBCrgen",
     "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e\r\n"},
};

void PrintTo(const PostedCase& c, std::ostream* os) { *os << c.name; }

class TextCharsetPosts : public ::testing::TestWithParam<PostedCase> {};

TEST_P(TextCharsetPosts, StoresWhatTheSettingSays) {
    const PostedCase& c = GetParam();
    HostTree tree;
    if (!c.setting.empty()) tree.settings["MEMOCAST_TEXT_CHARSET"] = c.setting;
    write_file(tree.root / "TEXTS/HELLO.TXT", c.text);
    tree.set_options({c.group});
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::string> records = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(field_text(records[0], 3, 31), c.sender);
    EXPECT_EQ(field_text(records[0], 65, 31), c.subject);
    const std::string block = tree.file("MSGS/GENERAL/ZUMSGS/00001.MES");
    EXPECT_EQ(block.substr(block.find("SOM0\r\n") + 6), c.block_text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCharsetPosts, ::testing::ValuesIn(posted_cases),
                         [](const ::testing::TestParamInfo<PostedCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// What the setting refuses: the whole run, with one line, before anything is written,
// though a group before the refused one would be posted.
TEST(TextCharset, RefusesWhatCodePage437LacksBeforeWritingAnything) {
    struct Case {
        const char* name;
        std::string setting;
        Group second;
        std::string text;  // the second group's text file
        std::string line;
    };
    Group euro_sender;
    euro_sender.from = "5 \xE2\x82\xAC";
    Group other_text;
    other_text.text_file = "C:\\TEXTS\\EURO.TXT";
    const Case cases[] = {
        {"a field", "UTF-8", euro_sender, "",
         "MEMOCAST: A character that code page 437 lacks (U+20AC) in line 11 of C:\\ZU\\MEMOCAST.OPT \a\n"},
        {"a text file", "UTF-8", other_text, "5 \xE2\x82\xAC\r\n",
         "MEMOCAST: A character that code page 437 lacks (U+20AC) in the text file => C:\\TEXTS\\EURO.TXT \a\n"},
        {"a setting that names another character set", "latin1", Group{}, "",
         "MEMOCAST: MEMOCAST_TEXT_CHARSET names no character set but UTF-8 => latin1 \a\n"},
    };
    for (const Case& c : cases) {
        HostTree tree;
        tree.settings["MEMOCAST_TEXT_CHARSET"] = c.setting;
        write_file(tree.root / "TEXTS/EURO.TXT", c.text);
        tree.set_options({Group{}, c.second});
        EXPECT_TRUE(tree.refuses_unchanged({"/I"}, c.line)) << c.name;
    }
}

}  // namespace
