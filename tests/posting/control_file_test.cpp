// The control file's state decides whether a message can be numbered at all.
#include "posting/host_fixture.h"

namespace {

TEST(ControlFile, DamagedOrExhaustedControlFilesAreRefusedUnchanged) {
    const std::pair<std::string, std::string> cases[] = {
        {ctl_record(4) + std::string(2, '\0'),
         "MEMOCAST: Damaged, its length is not a whole number of 128-byte records => "
         "C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n"},
        {std::string(100, 'x'),
         "MEMOCAST: Damaged, its length is not a whole number of 128-byte records => "
         "C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n"},
        // A piece of a record that is not the next number is no cut-off append.
        {ctl_record(4) + ctl_record(6).substr(0, 64),
         "MEMOCAST: Damaged, its length is not a whole number of 128-byte records => "
         "C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n"},
        {ctl_record(65534) + ctl_record(65535),
         "MEMOCAST: Holds message number 65535, the last there can be => C:\\MSGS\\GENERAL\\MESSAGE.CTL \a\n"},
    };
    for (const auto& [ctl, message] : cases) {
        SCOPED_TRACE(message);
        HostTree tree;
        tree.add_base("MSGS/GENERAL", ctl);
        tree.set_options({Group{}});
        EXPECT_TRUE(tree.refuses_unchanged({"/I"}, message));
    }
}

// A poster killed inside its record's write left the record's first bytes: they are
// cut off and the message takes their number.
TEST(ControlFile, ACutOffAppendIsCutOffAndItsNumberTaken) {
    HostTree tree;
    tree.add_base("MSGS/GENERAL", ctl_record(4) + ctl_record(5, "DEAD POSTER").substr(0, 64));
    tree.set_options({Group{}});
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(tree.file("MSGS/GENERAL/MESSAGE.CTL").size(), 256u);
    EXPECT_EQ(number_of(recs[1]), 5);
    EXPECT_EQ(field_text(recs[1], 3, 31), "SYSOP");
}

TEST(ControlFile, NumbersFollowTheLastRecordWhateverCameBefore) {
    HostTree tree;
    tree.add_base("MSGS/GENERAL", ctl_record(500) + ctl_record(7));
    tree.set_options({Group{}, Group{}, Group{}});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(number_of(recs[0]), 500);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(number_of(recs[static_cast<size_t>(i)]), 6 + i);
}

}  // namespace
