// What the checks after a kill look at: the base checker's findings, the text a
// reader sees for a message number, and the user file's structure.
#pragma once

#include <optional>
#include <string>
#include <vector>

// memotool base check on the base at host path BASE_DIR, in this process: one
// "kind: detail" line for each finding, none when it finds the base sound.
std::vector<std::string> BASE_FINDINGS(const std::string& base_dir);

// The text of the first block under the number's marker in its text file of the
// base at BASE_DIR, as a reader takes it; none when the file or the block is missing.
std::optional<std::string> READER_TEXT(const std::string& base_dir, uint16_t number);

// The user file pair _USER.CTL / _USER.IDX in LAN_DIR: the data file holds whole
// records, and every live index entry's record holds a name whose keyed read leads
// back to that entry. Reports each fault as a test failure.
void EXPECT_USER_FILE_SOUND(const std::string& lan_dir);
