// The control file's state decides whether a message can be numbered at all, and
// what the posting cuts off the end of it first.
#include "posting/host_fixture.h"

namespace {

const char damaged_length[] =
    "MEMOCAST: Damaged, its length is not a whole number of 128-byte records => "
    "C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n";
const char damaged_order[] =
    "MEMOCAST: Damaged, its last record's number is not above the one before it => "
    "C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n";
const char holds_last[] =
    "MEMOCAST: Holds message number 65535, the last there can be => C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n";

// A refused run cuts nothing: the base, its text files and the log stay as they were.
TEST(ControlFile, DamagedOrExhaustedControlFilesAreRefusedUnchanged) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string(100, 'x'), damaged_length},
        // A piece of a record that is not the next number is no cut-off append.
        {ctl_record(4) + ctl_record(6).substr(0, 64), damaged_length},
        {ctl_record(4) + "\a", damaged_length},
        {ctl_record(4) + ctl_record(6).substr(0, 2), damaged_length},
        {ctl_record(500) + ctl_record(7), damaged_order},
        {ctl_record(3) + ctl_record(3), damaged_order},
        // Found under the last zero records that a power loss left.
        {ctl_record(5) + ctl_record(5) + std::string(256, '\0'), damaged_order},
        {ctl_record(65534) + ctl_record(65535), holds_last},
        // The piece after the last message would be cut, were the run not refused.
        {ctl_record(65535) + std::string(3, '\0'), holds_last},
    };
    for (const auto& [ctl, message] : cases) {
        SCOPED_TRACE(message);
        HostTree tree;
        tree.add_base("MSGS/GENERAL", ctl);
        write_file(tree.root / "MSGS/GENERAL/ZUMSGS/00001.MES", "\r\n\x18SOM0\r\ndead poster\r\n");
        tree.set_options({Group{}});
        EXPECT_TRUE(tree.refuses_unchanged({"/I"}, message));
    }
}

// What appends that never reached the disk whole leave at the end of the control
// file (a piece of the next record, or zeros where a power loss kept the file's
// length but not its bytes) is cut off, and the message takes the next number.
// Records lost before one that stayed are all zeros too, a "message 0" to every
// reader: they get the numbers between their neighbours as deleted records, when
// there are as many free.
TEST(ControlFile, WhatLostAppendsLeftIsMendedAndTheNextNumberTaken) {
    struct Case {
        const char* name;
        std::string ctl;
        std::string kept;  // the records before the new one
        uint16_t number;   // the new message's
    };
    const std::string zeros(128, '\0');
    const std::string two = ctl_record(4) + ctl_record(5);
    const Case cases[] = {
        {"record cut off after 64 bytes", two + ctl_record(6, "DEAD POSTER").substr(0, 64), two, 6},
        {"record cut off after 1 byte", two + ctl_record(6).substr(0, 1), two, 6},
        {"record cut off after 2 bytes", two + ctl_record(6).substr(0, 2), two, 6},
        {"a zero record", two + zeros, two, 6},
        {"zero records and a zero piece", two + std::string(300, '\0'), two, 6},
        {"zeros before a cut-off record", two + zeros + ctl_record(6).substr(0, 5), two, 6},
        {"nothing but zeros", std::string(128 * 12, '\0'), "", 1},
        {"more zero records than are read at once", two + std::string(128 * 25, '\0'), two, 6},
        {"one lost before the last", ctl_record(1) + zeros + ctl_record(3),
         ctl_record(1) + ctl_record(2, "", 1) + ctl_record(3), 4},
        {"two lost before the last", ctl_record(7) + zeros + zeros + ctl_record(10),
         ctl_record(7) + ctl_record(8, "", 1) + ctl_record(9, "", 1) + ctl_record(10), 11},
        {"the first lost", zeros + ctl_record(2), ctl_record(1, "", 1) + ctl_record(2), 3},
        {"no number free for the lost one", ctl_record(1) + zeros + ctl_record(2), ctl_record(1) + zeros + ctl_record(2),
         3},
        {"a lost run that begins before the records read",
         ctl_record(1) + std::string(128 * 10, '\0') + ctl_record(12),
         ctl_record(1) + std::string(128 * 10, '\0') + ctl_record(12), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        tree.add_base("MSGS/GENERAL", c.ctl);
        tree.set_options({Group{}});
        RunResult r = tree.run({"/I"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string ctl = tree.file("MSGS/GENERAL/MESSAGE.CTL");
        ASSERT_EQ(ctl.size(), c.kept.size() + 128);
        EXPECT_EQ(ctl.substr(0, c.kept.size()), c.kept);
        EXPECT_EQ(number_of(ctl.substr(c.kept.size())), c.number);
        EXPECT_EQ(field_text(ctl.substr(c.kept.size()), 3, 31), "SYSOP");
    }
}

}  // namespace
