// What the checks after a kill look at: the base checker's findings, the text a
// reader sees for a message number, the user-file checker's problems, and what the
// record manager's keyed read finds for a name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// memotool base check on the base at host path BASE_DIR, in this process: one
// "kind: detail" line for each finding, none when it finds the base sound.
std::vector<std::string> base_findings(const std::string& base_dir);

// The text of the first block under the number's marker in its text file of the
// base at BASE_DIR, as a reader takes it; none when the file or the block is missing.
std::optional<std::string> reader_text(const std::string& base_dir, uint16_t number);

// The user-file checker on the pair _USER.CTL / _USER.IDX in DIR: one "kind: detail"
// line for each problem, none when the pair is sound.
std::vector<std::string> user_file_problems(const std::string& dir);

// What a keyed read of a name finds: nothing, a live record, or a deleted one.
enum class Found { none, live, deleted };
using UserStates = std::map<std::string, Found>;
// What the keyed read finds for each name of NAMES in the pair in DIR.
UserStates user_reads(const std::string& dir, const UserStates& names);
