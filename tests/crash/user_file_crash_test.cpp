// memotool's user commands killed at each of their writes: a delete, an undelete, an
// add that takes the record of a deleted user (its entry is marked re-used before
// the record is written) and one at the end of the data file. What is checked after
// each kill: crash/harness/user_commands_killed.h.
#include <gtest/gtest.h>

#include "crash/harness/user_commands_killed.h"

namespace {

class UserCommandKilled : public ::testing::TestWithParam<UserCommand> {};

TEST_P(UserCommandKilled, LeavesEveryUserReadable) {
    const UserCommand& c = GetParam();
    HostTree model;
    auto expected = fill_users_model(model, {{.name = "DORA DELETE"}, {.name = "PAT PLAIN"},
                                             {.name = "UNA UNDELETE", .deleted = true}});
    EXPECT_EQ(kill_user_command(model, expected, c), c.writes);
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
