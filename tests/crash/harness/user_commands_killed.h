// memotool's user commands killed at each of their writes, and what is checked after
// each kill: the pair is sound, or holds only a piece of a record at the end of its
// data file (an add killed inside its record's write), which the next add writes
// over; every user reads as before, the one the command changes as before or after
// it; the base is sound, the next posting is correct, and so is a next add, after
// which no user is lost.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "posting/host_fixture.h"

// What a keyed read of a name finds: nothing, a live record, or a deleted one.
enum class FOUND { NONE, LIVE, DELETED };
using USER_STATES = std::map<std::string, FOUND>;

// A host with one message posted and the users USERS after SAM SAMPLE; the names
// with their states as a keyed read finds them. The deleted users are deleted after
// every add, so that no add of the model takes their records.
USER_STATES FILL_USERS_MODEL(HostTree& model, const std::vector<UserSpec>& users);

// A user command: the words after "users" with the pair's directory left out, the
// name it changes (empty for none) and what a read of that name finds before and
// after it, and the writes it makes.
struct USER_COMMAND {
    const char* name;
    std::vector<std::string> words;
    std::string user;
    FOUND before, after;
    int writes;
};
inline void PrintTo(const USER_COMMAND& c, std::ostream* out) { *out << c.name; }

// Kills COMMAND at each of its writes in a copy of MODEL, whose users read as
// EXPECTED, and checks each state that a kill leaves, once. Returns the number of
// writes the command makes.
int KILL_USER_COMMAND(const HostTree& model, const USER_STATES& expected, const USER_COMMAND& c);
