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

// The user file pair _USER.CTL / _USER.IDX of a directory, read whole, and the
// record manager's keyed search made on those bytes.
struct USER_FILE_IMAGE {
    std::string data;
    std::string index;
    static USER_FILE_IMAGE READ(const std::string& dir);
    // The record number that a keyed read of NAME reaches, probing as the record
    // manager probes; 0 when the read finds none.
    uint16_t FIND(const std::string& name) const;
    // The 512 bytes of the record NUMBER; empty when the data file does not hold them.
    std::string RECORD(uint16_t number) const;
};

// The structure of the pair, one "kind: detail" line for each fault: the data file
// holds whole records ("partial record"), the index whole entries and a table, and
// every live entry points at a record whose name a keyed read leads back to it.
std::vector<std::string> USER_FILE_FINDINGS(const USER_FILE_IMAGE& pair);
