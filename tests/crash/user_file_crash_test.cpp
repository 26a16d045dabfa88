// memotool's user commands killed at each of their writes, or cut by a power loss at
// each (crash/harness/power_loss.h): a delete, an undelete, an add that takes the
// record of a deleted user (its entry is marked re-used before the record is written),
// one at the end of the data file, and an import of two users. What is checked after
// each: crash/harness/user_commands_killed.h.
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "crash/harness/user_commands_killed.h"

namespace {

class UserCommandKilled : public ::testing::TestWithParam<UserCommand> {};

UserStates fill_model(HostTree& model) {
    return fill_users_model(model, {{.name = "DORA DELETE"}, {.name = "PAT PLAIN"},
                                    {.name = "UNA UNDELETE", .deleted = true}});
}

TEST_P(UserCommandKilled, LeavesEveryUserReadable) {
    const UserCommand& c = GetParam();
    HostTree model;
    auto expected = fill_model(model);
    EXPECT_EQ(kill_user_command(model, expected, c), c.writes);
}

// A power loss at each write keeps of the writes since each file's last flush any of
// the parts a disk may keep; each image is checked as a kill's.
TEST_P(UserCommandKilled, ByAPowerLossLeavesEveryUserReadable) {
    const UserCommand& c = GetParam();
    HostTree model;
    auto expected = fill_model(model);
    EXPECT_EQ(lose_power_in_user_command(model, expected, c), c.writes);
}

// An import of two users: the first takes the deleted user's record, the second goes
// at the end.
TEST(UserImport, CutByAPowerLossLeavesEveryUserReadable) {
    TempDir csv_dir;
    write_file(csv_dir / "users.csv", "name\nNEW ONE\nNEW TWO\n");
    HostTree model;
    auto expected = fill_model(model);
    const UserCommand import{"Import", {"import", csv_dir / "users.csv"}, "NEW TWO", Found::none, Found::live, 7,
                             {partial_record, no_entry, header}, {}};
    EXPECT_EQ(lose_power_in_user_command(model, expected, import), import.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Crash, UserCommandKilled,
    ::testing::Values(
        UserCommand{"Delete", {"delete", "DORA DELETE"}, "DORA DELETE", Found::live, Found::deleted, 2,
                     {deleted_mark}, {}},
        UserCommand{"Undelete", {"undelete", "UNA UNDELETE"}, "UNA UNDELETE", Found::deleted, Found::live, 2,
                     {deleted_mark}, {}},
        UserCommand{"AddOverADeletedRecord", {"add", "NEW USER"}, "NEW USER", Found::none, Found::live, 4,
                     {no_entry}, {}},
        UserCommand{"AddAtTheEnd", {"add", "NEW USER", "--append"}, "NEW USER", Found::none, Found::live, 3,
                     {partial_record, no_entry, header}, {}}),
    [](const ::testing::TestParamInfo<UserCommand>& info) { return std::string(info.param.name); });

}  // namespace
