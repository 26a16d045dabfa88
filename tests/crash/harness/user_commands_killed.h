// memotool's user commands killed at each of their writes, and what is checked after
// each kill: the user-file checker finds the pair sound, or finds only problems of the
// kinds that a kill of the command leaves; every user reads as before, the one the
// command changes as before or after it. Then the base is sound and the next posting
// correct; a next add loses no user, the command run again finishes its change, and
// no problems stay but those of the kinds that last.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "crash/harness/crash_checks.h"
#include "posting/host_fixture.h"

// A host with one message posted and the users USERS after SAM SAMPLE; the names
// with their states as a keyed read finds them. The deleted users are deleted after
// every add, so that no add of the model takes their records.
UserStates fill_users_model(HostTree& model, const std::vector<UserSpec>& users);

// A user command: the words after "users" with the pair's directory left out, the
// name it changes (empty for none) and what a read of that name finds before and
// after it, the writes it makes, the kinds of the user-file checker's problems that
// a kill of it may leave, and those of them that last when it is run again and
// another user is added.
struct UserCommand {
    const char* name;
    std::vector<std::string> words;
    std::string user;
    Found before, after;
    int writes;
    std::set<std::string> kill_leaves;
    std::set<std::string> lasting;
};
inline void PrintTo(const UserCommand& c, std::ostream* out) { *out << c.name; }

// The kinds of the user-file checker's problems that a kill leaves.
//
// Killed between its two writes, a delete or an undelete leaves a live entry whose
// record is marked deleted; the command run again finishes it.
inline constexpr char deleted_mark[] = "deleted mark";
// An add writes its record before its entry: killed between, it leaves a record that
// no entry owns. At the end of the data file the next add writes over it; a deleted
// user's record, whose entry the add marked re-used first, the next add that finds
// no deleted space takes back.
inline constexpr char no_entry[] = "no entry";
// An add at the end of the data file writes the record count after its entry: killed
// before, it leaves the count one short, which the next add at the end puts right.
inline constexpr char header[] = "header";
// An add killed inside its record's write at the end of the data file leaves a piece
// of a record, which the next add writes over.
inline constexpr char partial_record[] = "partial record";

// Kills COMMAND at each of its writes in a copy of MODEL, whose users read as
// EXPECTED, and checks each state that a kill leaves, once. Returns the number of
// writes the command makes.
int kill_user_command(const HostTree& model, UserStates expected, const UserCommand& c);
// COMMAND cut by a power loss at each of its writes in a copy of MODEL
// (crash/harness/power_loss.h), each image checked as a kill's; an add that ended has
// its user whatever the power loss took. Returns the number of writes the command makes.
int lose_power_in_user_command(const HostTree& model, UserStates expected, const UserCommand& c);
