// memotool's user commands killed at each of their writes: an add that grows the
// index, a delete, an undelete and a reorganisation. After every kill the pair is
// sound, or holds only a piece of a record at the end of its data file (an add killed
// inside its record's write), which the next add writes over; every user reads as
// before, the one the command changes as before or after it; the next posting is
// correct, and so is a next add, after which no user is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "crash/crash_checks.h"
#include "crash/kill_at_write.h"
#include "crash/tree_slots.h"
#include "memotool/command_families.h"
#include "memotool/in_process.h"
#include "posting/host_fixture.h"

namespace {

const char LAN[] = "ZU/LAN";
const char BASE[] = "MSGS/GENERAL";
const std::string TEXT = "Hello SAM\r\nSee you.\r\n";

// What a keyed read of a name finds: nothing, a live record, or a deleted one.
enum class FOUND { NONE, LIVE, DELETED };

FOUND FOUND_AS(const USER_FILE_IMAGE& pair, const std::string& name) {
    uint16_t number = pair.FIND(name);
    if (number == 0) return FOUND::NONE;
    return pair.RECORD(number)[USER_DELETED] == 0 ? FOUND::LIVE : FOUND::DELETED;
}

using USER_STATES = std::map<std::string, FOUND>;

// A host with one message posted and the users USERS after SAM SAMPLE; the names
// with their states as a keyed read finds them. The deleted users are deleted after
// every add, so that no add of the model takes their records.
USER_STATES fill_model(HostTree& model, const std::vector<UserSpec>& users) {
    model.set_options({Group{}});
    EXPECT_EQ(model.run_here({"/I"}).exit_code, 0);
    USER_STATES found = {{"SAM SAMPLE", FOUND::LIVE}};
    for (UserSpec u : users) {
        found[u.name] = u.deleted ? FOUND::DELETED : FOUND::LIVE;
        u.deleted = false;
        model.add_users({u});
    }
    for (const UserSpec& u : users) {
        if (u.deleted) {
            EXPECT_EQ(RUN_IN_PROCESS({"users", "delete", model.root / LAN, u.name}).exit_code, 0);
        }
    }
    return found;
}

// The command under test, on NAME; what a read of NAME finds before and after it.
struct UserCommand {
    const char* name;
    std::vector<std::string> words;   // after users, before DIR
    std::string user;                 // the name it changes; empty for none
    FOUND before, after;
    int writes;                       // the writes it makes
};

void PrintTo(const UserCommand& c, std::ostream* out) { *out << c.name; }

USER_STATES STATES_IN(const USER_FILE_IMAGE& pair, const USER_STATES& names) {
    USER_STATES now;
    for (const auto& entry : names) now[entry.first] = FOUND_AS(pair, entry.first);
    return now;
}

// The pair right after the kill: sound, but for a piece of a record where the child
// was killed; every user reads as in EXPECTED, but the command's own, which may read
// as before the command where it was killed, and reads as after it where it finished.
// Once the command has added a record, a deleted user may be gone: an add takes a
// deleted user's record. Returns what each user reads as.
USER_STATES CHECK_AFTER_KILL(const HostTree& tree, const USER_STATES& expected, const UserCommand& c, bool killed) {
    const USER_FILE_IMAGE pair = USER_FILE_IMAGE::READ(tree.root / LAN);
    for (const std::string& finding : USER_FILE_FINDINGS(pair))
        EXPECT_TRUE(killed && finding.rfind("partial record: ", 0) == 0) << finding;
    const USER_STATES now = STATES_IN(pair, expected);
    for (const auto& [name, found] : expected) {
        std::set<FOUND> allowed = {name == c.user ? c.after : found};
        if (name == c.user && killed) allowed.insert(c.before);
        if (c.words[0] == "add" && allowed.count(FOUND::DELETED)) allowed.insert(FOUND::NONE);
        EXPECT_TRUE(allowed.count(now.at(name))) << name << " reads as " << static_cast<int>(now.at(name));
    }
    return now;
}

// The base is sound, and the next posting finds its addressee and posts message 2.
// The next add leaves the pair sound and NEXT USER live, and every other user reads
// as in BEFORE, but that a deleted one may have given its record to NEXT USER.
void CHECK_NEXT_POSTING_AND_ADD(HostTree& tree, const USER_STATES& before) {
    EXPECT_EQ(BASE_FINDINGS(tree.root / BASE), std::vector<std::string>{});
    RunResult next = tree.run_here({"/I"});
    EXPECT_EQ(next.exit_code, 0) << next.out;
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(number_of(recs[1]), 2);
    EXPECT_EQ(READER_TEXT(tree.root / BASE, 2), std::optional<std::string>(TEXT));

    const std::string lan = tree.root / LAN;
    RunResult add = RUN_IN_PROCESS({"users", "add", lan, "NEXT USER"});
    EXPECT_EQ(add.exit_code, 0) << add.out;
    const USER_FILE_IMAGE pair = USER_FILE_IMAGE::READ(lan);
    EXPECT_EQ(USER_FILE_FINDINGS(pair), std::vector<std::string>{});
    EXPECT_EQ(FOUND_AS(pair, "NEXT USER"), FOUND::LIVE);
    for (const auto& [name, now] : STATES_IN(pair, before)) {
        const FOUND was = before.at(name);
        EXPECT_TRUE(now == was || (was == FOUND::DELETED && now == FOUND::NONE))
            << name << " read as " << static_cast<int>(was) << " and reads as " << static_cast<int>(now)
            << " after the next add";
    }
}

// The files that decide what the checks find, each by its name, length and a hash
// of its bytes: every file of the tree, the leftover .NDX by its name only, since a
// rebuild makes it anew. The many kills inside a rebuild differ in that file alone,
// and their state is checked once.
std::map<std::string, std::pair<size_t, size_t>> DECIDING_FILES(const HostTree& tree) {
    std::map<std::string, std::pair<size_t, size_t>> files;
    std::string bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().string();
        const bool work_file = name.size() > 4 && name.compare(name.size() - 4, 4, ".NDX") == 0;
        bytes = work_file ? "" : read_file(name);
        files[name.substr(tree.root.path().size())] = {bytes.size(), std::hash<std::string>{}(bytes)};
    }
    return files;
}

// Kills COMMAND at each of its writes in a copy of MODEL, and checks each state that
// a kill leaves, once: the pair, the base, the next posting and the next add.
int KILL_USER_COMMAND(const HostTree& model, const USER_STATES& expected, const UserCommand& c) {
    TreeSlots trees(model);
    std::set<std::pair<bool, std::map<std::string, std::pair<size_t, size_t>>>> checked;
    return KILL_AT_EVERY_WRITE(
        {[&](int slot) { trees.prepare(slot); },
         [&](int slot) {
             std::vector<std::string> words = {"users", c.words[0], trees[slot].root / LAN};
             words.insert(words.end(), c.words.begin() + 1, c.words.end());
             return RUN_MEMOTOOL(words);
         },
         0,
         [&](int slot, const KILL_POINT&, bool killed) {
             HostTree& tree = trees[slot];
             if (!checked.insert({killed, DECIDING_FILES(tree)}).second) return;
             CHECK_NEXT_POSTING_AND_ADD(tree, CHECK_AFTER_KILL(tree, expected, c, killed));
         }});
}

class UserCommandKilled : public ::testing::TestWithParam<UserCommand> {};

TEST_P(UserCommandKilled, LeavesEveryUserReadable) {
    const UserCommand& c = GetParam();
    HostTree model;
    auto expected = fill_model(model, {{.name = "DORA DELETE"}, {.name = "PAT PLAIN"},
                                       {.name = "UNA UNDELETE", .deleted = true}});
    EXPECT_EQ(KILL_USER_COMMAND(model, expected, c), c.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Crash, UserCommandKilled,
    ::testing::Values(UserCommand{"Delete", {"delete", "DORA DELETE"}, "DORA DELETE", FOUND::LIVE, FOUND::DELETED, 2},
                      UserCommand{"Undelete", {"undelete", "UNA UNDELETE"}, "UNA UNDELETE", FOUND::DELETED, FOUND::LIVE, 2},
                      UserCommand{"Add", {"add", "NEW USER"}, "NEW USER", FOUND::NONE, FOUND::LIVE, 4},
                      UserCommand{"Reorganise", {"reorg"}, "", FOUND::NONE, FOUND::NONE, 509}),
    [](const ::testing::TestParamInfo<UserCommand>& info) { return std::string(info.param.name); });

// The add that takes the record count past three quarters of 503 slots grows the
// index to 2017 slots: a new table is written into the .NDX file and swapped in.
TEST(UserAddKilled, WhileItGrowsTheIndex) {
    HostTree model;
    std::vector<UserSpec> users;
    for (int i = 1; i < 377; ++i) users.push_back({.name = "USER " + std::to_string(i)});
    auto expected = fill_model(model, users);
    ASSERT_EQ(model.file("ZU/LAN/_USER.IDX").size(), 504u * 6);
    const UserCommand c{"Add", {"add", "NEW USER"}, "NEW USER", FOUND::NONE, FOUND::LIVE, 2400};
    EXPECT_EQ(KILL_USER_COMMAND(model, expected, c), c.writes);
}

}  // namespace
