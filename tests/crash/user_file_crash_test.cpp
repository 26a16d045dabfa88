// memotool's user commands killed at each of their writes: a delete, an undelete, an
// add that takes the record of a deleted user (its entry is marked re-used before
// the record is written) and one at the end of the data file. What is checked after
// each kill: crash/harness/user_commands_killed.h.
#include <gtest/gtest.h>

#include "crash/harness/user_commands_killed.h"

namespace {

class UserCommandKilled : public ::testing::TestWithParam<USER_COMMAND> {};

TEST_P(UserCommandKilled, LeavesEveryUserReadable) {
    const USER_COMMAND& c = GetParam();
    HostTree model;
    auto expected = FILL_USERS_MODEL(model, {{.name = "DORA DELETE"}, {.name = "PAT PLAIN"},
                                             {.name = "UNA UNDELETE", .deleted = true}});
    EXPECT_EQ(KILL_USER_COMMAND(model, expected, c), c.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Crash, UserCommandKilled,
    ::testing::Values(
        USER_COMMAND{"Delete", {"delete", "DORA DELETE"}, "DORA DELETE", FOUND::LIVE, FOUND::DELETED, 2,
                     {DELETED_MARK}, {}},
        USER_COMMAND{"Undelete", {"undelete", "UNA UNDELETE"}, "UNA UNDELETE", FOUND::DELETED, FOUND::LIVE, 2,
                     {DELETED_MARK}, {}},
        USER_COMMAND{"AddOverADeletedRecord", {"add", "NEW USER"}, "NEW USER", FOUND::NONE, FOUND::LIVE, 4,
                     {NO_ENTRY}, {}},
        USER_COMMAND{"AddAtTheEnd", {"add", "NEW USER", "--append"}, "NEW USER", FOUND::NONE, FOUND::LIVE, 3,
                     {PARTIAL_RECORD, NO_ENTRY, HEADER}, {}}),
    [](const ::testing::TestParamInfo<USER_COMMAND>& info) { return std::string(info.param.name); });

}  // namespace
