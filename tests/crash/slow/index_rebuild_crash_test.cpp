// The user commands that write a whole new index, killed at each of their writes or
// cut by a power loss at each: the add that grows the index, and the reorganisation.
// Each writes the new empty table into the .NDX file in large writes, then every entry
// it moves, one a write, and swaps it in; killed at each of those hundreds of writes,
// in a sanitizer build too, they would take long, so they run in the normal build
// only. What is checked after each: crash/harness/user_commands_killed.h.
#include <gtest/gtest.h>

#include "crash/harness/user_commands_killed.h"

namespace {

// The add that takes the record count past three quarters of 503 slots (377 records
// and the new one) grows the index to 2017 slots: its record, entry and record
// count, the empty table of 2018 entries in one write, its header and the 378
// entries moved.
// Killed before the growth, it leaves what any add at the end leaves; killed in it,
// the old index in place.
class GrowingAdd : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<UserSpec> users;
        for (int i = 1; i < 377; ++i) users.push_back({.name = "USER " + std::to_string(i)});
        expected = fill_users_model(model, users);
        ASSERT_EQ(model.file("ZU/LAN/_USER.IDX").size(), 504u * 6);
    }
    HostTree model;
    UserStates expected;
    const UserCommand add{"Add", {"add", "NEW USER"}, "NEW USER", Found::none, Found::live, 3 + 1 + 1 + 378,
                          {partial_record, no_entry, header}, {}};
};

TEST_F(GrowingAdd, Killed) { EXPECT_EQ(kill_user_command(model, expected, add), add.writes); }

// The grown index reaches the disk only after the record it names, and takes the
// index's name only once it is whole on the disk.
TEST_F(GrowingAdd, CutByAPowerLoss) { EXPECT_EQ(lose_power_in_user_command(model, expected, add), add.writes); }

// The reorganisation rebuilds the table at its own size: the empty table of 504
// entries in one write, its header and the four entries of the pair, a deleted one
// among them.
class Reorganisation : public ::testing::Test {
protected:
    void SetUp() override {
        expected = fill_users_model(model, {{.name = "DORA DELETE"}, {.name = "PAT PLAIN"},
                                            {.name = "UNA UNDELETE", .deleted = true}});
    }
    HostTree model;
    UserStates expected;
    const UserCommand reorg{"Reorganise", {"reorg"}, "", Found::none, Found::none, 1 + 1 + 4, {}, {}};
};

TEST_F(Reorganisation, Killed) { EXPECT_EQ(kill_user_command(model, expected, reorg), reorg.writes); }

// The new table is flushed whole before it takes the index's name: a power loss in it
// leaves the old index in place.
TEST_F(Reorganisation, CutByAPowerLoss) {
    EXPECT_EQ(lose_power_in_user_command(model, expected, reorg), reorg.writes);
}

}  // namespace
