#include "crash/harness/user_commands_killed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "crash/harness/crash_checks.h"
#include "crash/harness/kill_at_write.h"
#include "crash/harness/tree_slots.h"
#include "memotool/command_families.h"
#include "memotool/in_process.h"

namespace {

const char LAN[] = "ZU/LAN";
const char BASE[] = "MSGS/GENERAL";
const std::string TEXT = "Hello SAM\r\nSee you.\r\n";

// The problems of the pair in DIR, each of a kind in KINDS.
void EXPECT_PROBLEMS_OF_KINDS(const std::string& dir, const std::set<std::string>& kinds, const char* when) {
    for (const std::string& problem : USER_FILE_PROBLEMS(dir))
        EXPECT_TRUE(kinds.count(problem.substr(0, problem.find(':')))) << when << ": " << problem;
}

// The pair right after the kill: sound where the command finished, or with problems
// of the kinds that a kill of it leaves. Every user reads as in EXPECTED, but the
// command's own, which may read as before the command where it was killed, and
// reads as after it where it finished. An add may have taken a deleted user's
// record. Returns what each user reads as.
USER_STATES CHECK_AFTER_KILL(const HostTree& tree, const USER_STATES& expected, const USER_COMMAND& c, bool killed) {
    const std::string lan = tree.root / LAN;
    EXPECT_PROBLEMS_OF_KINDS(lan, killed ? c.kill_leaves : std::set<std::string>{}, "after the command");
    const USER_STATES now = USER_READS(lan, expected);
    for (const auto& [name, found] : expected) {
        std::set<FOUND> allowed = {name == c.user ? c.after : found};
        if (name == c.user && killed) allowed.insert(c.before);
        if (c.words[0] == "add" && allowed.count(FOUND::DELETED)) allowed.insert(FOUND::NONE);
        EXPECT_TRUE(allowed.count(now.at(name))) << name << " reads as " << static_cast<int>(now.at(name));
    }
    return now;
}

// The users commands' words on the pair in LAN.
std::vector<std::string> WORDS_ON(const std::string& lan, const USER_COMMAND& c) {
    std::vector<std::string> words = {"users", c.words[0], lan};
    words.insert(words.end(), c.words.begin() + 1, c.words.end());
    return words;
}

// The base is sound, and the next posting finds its addressee and posts message 2.
// A next add makes NEXT USER live, and every other user reads as in BEFORE, but that
// a deleted one may have given its record to NEXT USER. The command run again then
// leaves its user as after it, unless that user's record went so. The pair then has
// no problems but those that last.
void CHECK_NEXT_POSTING_AND_ADD(HostTree& tree, USER_STATES before, const USER_COMMAND& c) {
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
    before["NEXT USER"] = FOUND::LIVE;
    const USER_STATES after_add = USER_READS(lan, before);
    for (const auto& [name, now] : after_add) {
        const FOUND was = before.at(name);
        EXPECT_TRUE(now == was || (was == FOUND::DELETED && now == FOUND::NONE))
            << name << " reads as " << static_cast<int>(now) << " after the next add";
    }
    RUN_IN_PROCESS(WORDS_ON(lan, c));
    if (!c.user.empty() && after_add.at(c.user) != FOUND::NONE) {
        EXPECT_EQ(USER_READS(lan, {{c.user, c.after}}).at(c.user), c.after) << "after the command again";
    }
    EXPECT_PROBLEMS_OF_KINDS(lan, c.lasting, "after the next add and the command again");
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

}  // namespace

USER_STATES FILL_USERS_MODEL(HostTree& model, const std::vector<UserSpec>& users) {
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

int KILL_USER_COMMAND(const HostTree& model, USER_STATES expected, const USER_COMMAND& c) {
    if (!c.user.empty()) expected.emplace(c.user, c.before);
    TreeSlots trees(model);
    std::set<std::pair<bool, std::map<std::string, std::pair<size_t, size_t>>>> checked;
    return KILL_AT_EVERY_WRITE(
        {[&](int slot) { trees.prepare(slot); },
         [&](int slot) { return RUN_MEMOTOOL(WORDS_ON(trees[slot].root / LAN, c)); },
         0,
         [&](int slot, const KILL_POINT&, bool killed) {
             HostTree& tree = trees[slot];
             if (!checked.insert({killed, DECIDING_FILES(tree)}).second) return;
             CHECK_NEXT_POSTING_AND_ADD(tree, CHECK_AFTER_KILL(tree, expected, c, killed), c);
         }});
}

