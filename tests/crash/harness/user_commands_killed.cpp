#include "crash/harness/user_commands_killed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "crash/harness/crash_checks.h"
#include "crash/harness/kill_at_write.h"
#include "crash/harness/power_loss.h"
#include "crash/harness/tree_slots.h"
#include "memotool/command_families.h"
#include "memotool/in_process.h"

namespace {

const char lan_dir[] = "ZU/LAN";
const char base[] = "MSGS/GENERAL";
const std::string text = "Hello SAM\r\nSee you.\r\n";

// Whether the command adds users, and may so take a deleted user's record.
bool adds(const UserCommand& c) { return c.words[0] == "add" || c.words[0] == "import"; }

// The problems of the pair in DIR, each of a kind in KINDS.
void expect_problems_of_kinds(const std::string& dir, const std::set<std::string>& kinds, const char* when) {
    for (const std::string& problem : user_file_problems(dir))
        EXPECT_TRUE(kinds.count(problem.substr(0, problem.find(':')))) << when << ": " << problem;
}

// The pair right after the kill: sound where the command finished, or with problems
// of the kinds that a kill of it leaves. Every user reads as in EXPECTED, but the
// command's own, which may read as before the command where it was killed, and
// reads as after it where it finished. An add may have taken a deleted user's
// record. Returns what each user reads as.
UserStates check_after_kill(const HostTree& tree, const UserStates& expected, const UserCommand& c, bool killed) {
    const std::string lan = tree.root / lan_dir;
    expect_problems_of_kinds(lan, killed ? c.kill_leaves : std::set<std::string>{}, "after the command");
    const UserStates now = user_reads(lan, expected);
    for (const auto& [name, found] : expected) {
        std::set<Found> allowed = {name == c.user ? c.after : found};
        if (name == c.user && killed) allowed.insert(c.before);
        if (adds(c) && allowed.count(Found::deleted)) allowed.insert(Found::none);
        EXPECT_TRUE(allowed.count(now.at(name))) << name << " reads as " << static_cast<int>(now.at(name));
    }
    return now;
}

// The users commands' words on the pair in LAN.
std::vector<std::string> words_on(const std::string& lan, const UserCommand& c) {
    std::vector<std::string> words = {"users", c.words[0], lan};
    words.insert(words.end(), c.words.begin() + 1, c.words.end());
    return words;
}

// The base is sound, and the next posting finds its addressee and posts message 2.
// A next add makes NEXT USER live, and every other user reads as in BEFORE, but that
// a deleted one may have given its record to NEXT USER. The command run again then
// leaves its user as after it, unless that user's record went so. The pair then has
// no problems but those that last.
void check_next_posting_and_add(HostTree& tree, UserStates before, const UserCommand& c) {
    EXPECT_EQ(base_findings(tree.root / base), std::vector<std::string>{});
    RunResult next = tree.run_here({"/I"});
    EXPECT_EQ(next.exit_code, 0) << next.out;
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(number_of(recs[1]), 2);
    EXPECT_EQ(reader_text(tree.root / base, 2), std::optional<std::string>(text));

    const std::string lan = tree.root / lan_dir;
    RunResult add = run_in_process({"users", "add", lan, "NEXT USER"});
    EXPECT_EQ(add.exit_code, 0) << add.out;
    before["NEXT USER"] = Found::live;
    const UserStates after_add = user_reads(lan, before);
    for (const auto& [name, now] : after_add) {
        const Found was = before.at(name);
        EXPECT_TRUE(now == was || (was == Found::deleted && now == Found::none))
            << name << " reads as " << static_cast<int>(now) << " after the next add";
    }
    run_in_process(words_on(lan, c));
    if (!c.user.empty() && after_add.at(c.user) != Found::none) {
        EXPECT_EQ(user_reads(lan, {{c.user, c.after}}).at(c.user), c.after) << "after the command again";
    }
    expect_problems_of_kinds(lan, c.lasting, "after the next add and the command again");
}

// The files that decide what the checks find, each by its name, length and a hash
// of its bytes: every file of the tree, the leftover .NDX by its name only, since a
// rebuild makes it anew. The many kills inside a rebuild differ in that file alone,
// and their state is checked once.
std::map<std::string, std::pair<size_t, size_t>> deciding_files(const HostTree& tree) {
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

UserStates fill_users_model(HostTree& model, const std::vector<UserSpec>& users) {
    model.set_options({Group{}});
    EXPECT_EQ(model.run_here({"/I"}).exit_code, 0);
    UserStates found = {{"SAM SAMPLE", Found::live}};
    for (UserSpec u : users) {
        found[u.name] = u.deleted ? Found::deleted : Found::live;
        u.deleted = false;
        model.add_users({u});
    }
    for (const UserSpec& u : users) {
        if (u.deleted) {
            EXPECT_EQ(run_in_process({"users", "delete", model.root / lan_dir, u.name}).exit_code, 0);
        }
    }
    return found;
}

namespace {

// The states already checked, each once: whether the command was cut short, and the
// deciding files.
using CheckedStates = std::set<std::pair<bool, std::map<std::string, std::pair<size_t, size_t>>>>;

void check_state(HostTree& tree, CheckedStates& checked, bool cut, const UserStates& expected, const UserCommand& c) {
    if (!checked.insert({cut, deciding_files(tree)}).second) return;
    check_next_posting_and_add(tree, check_after_kill(tree, expected, c, cut), c);
}

}  // namespace

int kill_user_command(const HostTree& model, UserStates expected, const UserCommand& c) {
    if (!c.user.empty()) expected.emplace(c.user, c.before);
    TreeSlots trees(model);
    CheckedStates checked;
    return kill_at_every_write(
        {[&](int slot) { trees.prepare(slot); },
         [&](int slot) { return run_memotool(words_on(trees[slot].root / lan_dir, c)); },
         0,
         [&](int slot, const KillPoint&, bool killed) { check_state(trees[slot], checked, killed, expected, c); }});
}

int lose_power_in_user_command(const HostTree& model, UserStates expected, const UserCommand& c) {
    if (!c.user.empty()) expected.emplace(c.user, c.before);
    TreeSlots trees(model);
    CheckedStates checked;
    return power_loss_at_every_write(
        {[&](int slot) { trees.prepare(slot); },
         [&](int slot) { return run_memotool(words_on(trees[slot].root / lan_dir, c)); },
         0,
         [&](int slot, const PowerLoss& loss) {
             HostTree& tree = trees[slot];
             // An add that ended has its record and its entry on the disk, whatever
             // else the power loss took (an import its last user's too).
             if (loss.finished && adds(c)) {
                 EXPECT_EQ(user_reads(tree.root / lan_dir, {{c.user, c.after}}).at(c.user), c.after)
                     << "an add that ended lost its user";
             }
             check_state(tree, checked, true, expected, c);
         }});
}

