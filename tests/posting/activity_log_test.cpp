// MEMOCAST.LOG: one line per posted message, its columns, overflow, and the log's
// place and failure.
#include "posting/host_fixture.h"

namespace {

std::string right(const std::string& v, size_t w) { return v.size() >= w ? v : std::string(w - v.size(), ' ') + v; }

// The line the log must hold for a record: its date and time, and the names and
// text file path of the group.
std::string expected_line(const std::string& rec, const std::string& fname, const std::string& lname,
                          const std::string& text_file) {
    return field_text(rec, 96, 9) + right(field_text(rec, 107, 6), 9) + right(fname, 10) + right(lname, 20) +
           right(text_file, 25) + " Sent\r\n";
}

TEST(ActivityLog, OneLinePerMessageInColumnsAppendedToEarlierLines) {
    HostTree tree;
    write_file(tree.root / "TEXTS/A.TXT", "a\r\n");
    write_file(tree.root / "TEXTS/" + std::string(30, 'P'), "p\r\n");
    tree.add_users({{.name = "CHER"}, {.name = "JO VANDERSCHOOTENBERGHEN X"}});
    Group one;
    one.text_file = "C:\\TEXTS\\A.TXT";
    Group two = one;
    two.to = "CHER";
    Group three;
    three.to = "JO VANDERSCHOOTENBERGHEN X";
    three.text_file = "C:\\TEXTS\\" + std::string(30, 'P');
    tree.set_options({one, two, three});
    write_file(tree.root / "ZU/LOGS/MEMOCAST.LOG", "earlier line\r\n");
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 3u);
    std::string first = expected_line(recs[0], "SAM", "SAMPLE", one.text_file);
    EXPECT_EQ(first.size(), 79u);
    EXPECT_EQ(first.substr(8, 9), "    " + field_text(recs[0], 107, 6));
    EXPECT_EQ(tree.log(), "earlier line\r\n" + first + expected_line(recs[1], "CHER", "", two.text_file) +
                              expected_line(recs[2], "JO", "VANDERSCHOOTENBERGHEN", three.text_file));
}

// A writer killed inside its line left the log without a line end: the next line
// begins with one instead of joining that piece.
TEST(ActivityLog, ALineCutOffByAKillIsEndedBeforeTheNextLine) {
    HostTree tree;
    tree.set_options({Group{}});
    write_file(tree.root / "ZU/LOGS/MEMOCAST.LOG", "earlier line\r\n12-24-26    06:");
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(tree.log(), "earlier line\r\n12-24-26    06:\r\n" +
                              expected_line(recs[0], "SAM", "SAMPLE", Group{}.text_file));
}

TEST(ActivityLog, WithoutLogPathTheLogIsInTheCurrentDirectory) {
    HostTree tree;
    write_file(tree.root / "ZU/ZU.CNF", "LR C:\\ZU\\LAN\r\nBB C:\\ZU\\BBS\r\nLO\r\n");
    tree.set_options({Group{}});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(tree.file("RUN/MEMOCAST.LOG"), expected_line(recs[0], "SAM", "SAMPLE", Group{}.text_file));
}

// The whole-file check opens the log as posting will, creating nothing, so that a
// log that cannot take the lines refuses the run before its first message.
TEST(ActivityLog, LogThatCannotBeOpenedRefusesTheRunBeforeAnyMessage) {
    const std::pair<const char*, std::function<void(HostTree&)>> cases[] = {
        {"its directory gone", [](HostTree& t) { std::filesystem::remove_all(t.root / "ZU/LOGS"); }},
        {"a directory in its place",
         [](HostTree& t) { std::filesystem::create_directories(t.root / "ZU/LOGS/MEMOCAST.LOG"); }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        HostTree tree;
        damage(tree);
        tree.set_options({Group{}, Group{}});
        auto before = tree.snapshot();
        RunResult r = tree.run({"/I"});
        EXPECT_EQ(r.exit_code, 99);
        EXPECT_EQ(after_banner(r.out), "MEMOCAST: Can not open => C:\\ZU\\LOGS\\MEMOCAST.LOG \a\n");
        EXPECT_EQ(tree.snapshot(), before);
    }
}

}  // namespace
