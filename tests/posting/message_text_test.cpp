// The text blocks in ZUMSGS\#####.MES: placeholders, dropped lines, /F, long lines,
// a last line without a line end, and where each message number's block goes.
#include <optional>

#include "posting/host_fixture.h"

namespace {

const std::string som = "\x18SOM";

TEST(MessageText, PlaceholdersDroppedLinesAndLongLines) {
    HostTree tree;
    std::string long_line(150, 'w');
    write_file(tree.root / "TEXTS/HELLO.TXT",
               "Dear %F, welcome\r\n"
               "%RF files, dear %F\r\n"
               "Up %R K\r\n"
               "Down %X K and %XF files\r\n"
               "Files %XF\r\n"
               "In a message to ALL\r\n"
               "in a message to all\r\n" +
                   long_line + "\r\n"
                   "The end");
    tree.set_options({Group{}});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"),
              "\r\n" + som + "0\r\n"
              "Dear SAM\r\n"
              "40000\r\n"
              "Up 123456\r\n"
              "Down 77\r\n"
              "Files 5\r\n"
              "in a message to all\r\n" +
                  long_line + "\r\n" + "The end");

    // /F copies the placeholders, still drops the line; the new block starts on a
    // line of its own after the last line that had no line end.
    ASSERT_EQ(tree.run({"/I", "/F"}).exit_code, 0);
    std::string text = tree.file("MSGS/GENERAL/ZUMSGS/00001.MES");
    EXPECT_EQ(text.substr(text.find("The end")),
              "The end\r\n" + som + "1\r\n"
              "Dear %F, welcome\r\n"
              "%RF files, dear %F\r\n"
              "Up %R K\r\n"
              "Down %X K and %XF files\r\n"
              "Files %XF\r\n"
              "in a message to all\r\n" +
                  long_line + "\r\n" + "The end");
}

// A line that begins with Ctrl-X would read as a block marker: its first byte
// becomes a blank. Ctrl-X inside a line, or inside a line that a piece of 99
// characters continues, stays; a piece that a placeholder ended begins a line.
TEST(MessageText, ALineCannotForgeABlockMarker) {
    HostTree tree;
    const std::string long_line = std::string(99, 'w') + "\x18SOM4 mid-line";
    write_file(tree.root / "TEXTS/HELLO.TXT",
               "\x18SOM5 forged\r\n"
               "two \x18SOM6 inside\r\n" +
                   long_line + "\r\n"
                   "%F" + std::string(97, 'x') + "\x18SOM7 after a placeholder\r\n"
                   "\x18\r\n");
    tree.set_options({Group{}});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"),
              "\r\n" + som + "0\r\n"
              " SOM5 forged\r\n"
              "two \x18SOM6 inside\r\n" +
                  long_line + "\r\n"
                  "SAM\r\n"
                  " SOM7 after a placeholder\r\n"
                  " \r\n");
}

// A poster ended between its block and its record leaves a block that no record
// holds. The next posting takes the same number and cuts that text off first, so
// that a reader, who takes the first block under a marker, never shows it.
TEST(MessageText, TextOfAMessageThatWasNeverRecordedIsCutOff) {
    const std::string kept = "\r\n" + som + "0\r\nfirst\r\n\r\n" + som + "1\r\nsecond";
    const std::string orphans = "\r\n" + som + "2\r\nSECRET\r\n\r\n" + som + "3\r\nMORE\r\n";
    struct Case {
        const char* name;
        std::string ctl;         // the records before the posting
        std::string text;        // 00001.MES before the posting
        std::string expected;    // 00001.MES after it
    };
    const Case cases[] = {
        {"AfterRecordedTexts", ctl_record(1) + ctl_record(2), kept + orphans,
         kept + "\r\n" + som + "2\r\nHello SAM\r\nSee you.\r\n"},
        {"NothingToCut", ctl_record(1) + ctl_record(2), kept,
         kept + "\r\n" + som + "2\r\nHello SAM\r\nSee you.\r\n"},
        {"FileNoRecordNamesYet", "", "stray line\r\n" + orphans,
         "stray line\r\n\r\n" + som + "0\r\nHello SAM\r\nSee you.\r\n"},
        // Blocks out of number order: the one a record holds stays wherever it is.
        {"HeldBlockAfterAStrayOne", ctl_record(1) + ctl_record(2),
         "\r\n" + som + "0\r\nfirst\r\n\r\n" + som + "7\r\nstray\r\n\r\n" + som + "1\r\nsecond",
         "\r\n" + som + "0\r\nfirst\r\n\r\n" + som + "7\r\nstray\r\n\r\n" + som + "1\r\nsecond\r\n" +
             som + "2\r\nHello SAM\r\nSee you.\r\n"},
        // A block that reached the disk as zeros belongs to no text.
        {"BlockLostAsZeros", ctl_record(1) + ctl_record(2), kept + std::string(40, '\0'),
         kept + "\r\n" + som + "2\r\nHello SAM\r\nSee you.\r\n"},
        {"ZerosThenAStrayBlock", ctl_record(1) + ctl_record(2), kept + std::string(40, '\0') + orphans,
         kept + "\r\n" + som + "2\r\nHello SAM\r\nSee you.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        tree.add_base("MSGS/GENERAL", c.ctl);
        write_file(tree.root / "MSGS/GENERAL/ZUMSGS/00001.MES", c.text);
        tree.set_options({Group{}});
        ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
        EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"), c.expected);
    }
}

// A hold cut by a power loss before its records may leave blocks in the text files
// after the next posting's, whichever of them reached the disk: the posting cuts
// those of every file there is after its own, up to the first one missing.
TEST(MessageText, BlocksThatADeadHoldLeftInLaterFilesAreCut) {
    const std::string dead = "\r\n" + som + "0\r\ndead\r\n\r\n" + som + "9\r\ndead\r\n";
    struct Case {
        const char* name;
        std::optional<std::string> file2, file3, file4;  // before the posting; none: missing
        std::optional<std::string> file3_after, file4_after;
    };
    const Case cases[] = {
        {"AnEarlierFileLostItsBlocksALaterOneKeptThem", "", dead, dead, "", ""},
        {"ThePostingsOwnFileHeldNoneUpToItsLastMarker", "\r\n" + som + "0\r\ndead\r\n", "", dead, "", ""},
        {"AMissingFileEndsTheWalk", dead, std::nullopt, dead, std::nullopt, dead},
    };
    const std::string zumsgs = "MSGS/GENERAL/ZUMSGS/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        tree.add_base("MSGS/GENERAL", ctl_record(9) + ctl_record(10));
        const std::pair<const char*, const std::optional<std::string>*> files[] = {
            {"00002.MES", &c.file2}, {"00003.MES", &c.file3}, {"00004.MES", &c.file4}};
        for (const auto& [name, bytes] : files)
            if (*bytes) write_file(tree.root / (zumsgs + name), **bytes);
        tree.set_options({Group{}});
        ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
        EXPECT_EQ(tree.file(zumsgs + "00002.MES"), "\r\n" + som + "0\r\nHello SAM\r\nSee you.\r\n");
        const auto after = [&](const char* name) -> std::optional<std::string> {
            if (!file_exists(tree.root / (zumsgs + name))) return std::nullopt;
            return tree.file(zumsgs + name);
        };
        EXPECT_EQ(after("00003.MES"), c.file3_after);
        EXPECT_EQ(after("00004.MES"), c.file4_after);
    }
}

// A NUL byte ends its line's text, but not the line: the next line stays a line.
TEST(MessageText, ANulByteKeepsItsLineEnd) {
    HostTree tree;
    const char text[] = "cut\0gone\r\nnext line\r\n\0\r\nlast";
    write_file(tree.root / "TEXTS/HELLO.TXT", std::string(text, sizeof text - 1));
    tree.set_options({Group{}});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"), "\r\n" + som + "0\r\ncut\r\nnext line\r\n\r\nlast");
}

TEST(MessageText, WithoutLookupThePlaceholdersAreEmptyAndTheFirstNameIsTheAddressees) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "Uploads: %R K\r\nHi %F!\r\n");
    Group g;
    g.to = "NOBODY KNOWN";
    tree.set_options({g});
    ASSERT_EQ(tree.run({"/I", "/N"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"), "\r\n" + som + "0\r\nUploads: \r\nHi NOBODY\r\n");
}

TEST(MessageText, EmptySourceGivesTheMarkerAlone) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "");
    tree.set_options({Group{}});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"), "\r\n" + som + "0\r\n");
}

TEST(MessageText, EachNumberGoesToItsFileUnderItsMarker) {
    struct Case {
        uint16_t last;       // number of the record that ends the control file
        const char* file;    // where the new message's block goes
        char marker;
    };
    const Case cases[] = {
        {0, "00001.MES", '0'},     {8, "00001.MES", '8'},     {9, "00001.MES", '9'},
        {10, "00002.MES", '0'},    {41, "00005.MES", '1'},    {32766, "03277.MES", '6'},
        {32767, "03277.MES", '7'}, {65534, "06554.MES", '4'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        HostTree tree;
        std::string ctl = c.last == 0 ? "" : ctl_record(static_cast<uint16_t>(c.last - 1)) + ctl_record(c.last);
        tree.add_base("MSGS/GENERAL", ctl);
        std::string earlier = "\r\n" + som + "x\r\nearlier\r\n";
        write_file(tree.root / "MSGS/GENERAL/ZUMSGS/00001.MES", earlier);
        write_file(tree.root / "TEXTS/HELLO.TXT", "Body\r\n");
        tree.set_options({Group{}});
        ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
        std::string block = "\r\n" + som + c.marker + "\r\nBody\r\n";
        std::string file = std::string("MSGS/GENERAL/ZUMSGS/") + c.file;
        EXPECT_EQ(tree.file(file), std::string(c.file) == "00001.MES" ? earlier + block : block);
        std::string new_ctl = tree.file("MSGS/GENERAL/MESSAGE.CTL");
        ASSERT_EQ(new_ctl.size(), ctl.size() + 128);
        EXPECT_EQ(new_ctl.substr(0, ctl.size()), ctl);
        EXPECT_EQ(number_of(new_ctl.substr(ctl.size())), c.last + 1);
    }
}

// A stray block under the new message's marker that a held block keeps from the cut
// would show in the message's place: the posting is refused, nothing written.
TEST(MessageText, AStrayBlockUnderTheNewMarkerBeforeAHeldOneIsRefused) {
    HostTree tree;
    tree.add_base("MSGS/GENERAL", ctl_record(1) + ctl_record(2));
    write_file(tree.root / "MSGS/GENERAL/ZUMSGS/00001.MES",
               "\r\n" + som + "0\r\nfirst\r\n\r\n" + som + "2\r\nSECRET\r\n\r\n" + som + "1\r\nsecond\r\n");
    tree.set_options({Group{}});
    auto before = tree.snapshot();
    RunResult r = tree.run({"/I"});
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(after_banner(r.out),
              "MEMOCAST: Damaged, holds a text under this message's marker that no record names => "
              "C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES \a\n");
    EXPECT_EQ(tree.snapshot(), before);
}

TEST(MessageText, FilesThatCannotBeOpenedLeaveTheBaseAsItWas) {
    HostTree tree;
    make_dirs(tree.root / "MSGS/NOTEXTS");
    // A torn last record, which a posting would cut, stays with the refused run.
    write_file(tree.root / "MSGS/NOTEXTS/MESSAGE.CTL", ctl_record(3) + ctl_record(4).substr(0, 7));
    struct Case {
        std::string text_file, base, message;
    };
    const Case cases[] = {
        {"C:\\TEXTS\\NONE.TXT", base_general, "MEMOCAST: Can not open => C:\\TEXTS\\NONE.TXT \a\n"},
        {"C:\\TEXTS\\HELLO.TXT", "C:\\MSGS\\NOTEXTS",
         "MEMOCAST: Can not open => C:\\MSGS\\NOTEXTS\\ZUMSGS\\00001.MES \a\n"},
        {"C:\\TEXTS\\HELLO.TXT", "C:\\MSGS\\NOBASE", "MEMOCAST: Can not open => C:\\MSGS\\NOBASE\\MESSAGE.CTL \a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Group g;
        g.text_file = c.text_file;
        g.base = c.base;
        tree.set_options({g});
        EXPECT_TRUE(tree.refuses_unchanged({"/I"}, c.message));
    }
}

}  // namespace
