// The user-file checker: whether a string-keyed pair is as the record manager's own
// operations leave it, so that every live name is found, every deleted name can be
// added again and no record's space is lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dram/dram.h"

struct PairCheck {
    uint32_t records = 0;   // records of the data file after the filler
    uint32_t live = 0;      // live index entries
    uint32_t deleted = 0;   // deleted index entries whose record is still their own
    uint16_t slots = 0;     // the index's table size
    std::vector<std::string> problems;   // one line each, "kind: what"; none when sound
};

// Checks the pair of the open block FCB, read under the block's regions when it
// locks: the data file is a whole number of records after its filler; the header's
// record count is the number of records after the filler; every entry points into
// the data file; every entry that owns its record is filed under the hash of the
// record's name (also the hash kept in the record), lies on that hash's probe
// sequence before any empty slot, and is deleted exactly when its record is; a
// re-used entry is deleted; every record has exactly one entry of its own; no name
// has two live entries. A pair that cannot be checked gives one "not checked:" line.
PairCheck check_pair(DramFcb* FCB);

// Why the pair of the open block FCB is too damaged for any change or for a look-up
// the host depends on, or an empty text when its shape is one that the record
// manager's own operations leave: the data file holds at least its filler, the index
// has one of the table sizes, and the data file is a whole number of records, or
// holds at least the records its header counts (an add's count is flushed by none, so
// a power loss may leave the records of several adds beyond it) and then the piece of
// a record that an add ended inside its record's write leaves, which the next add
// writes over.
// DATA_LENGTH and INDEX_LENGTH, when given, receive the files' lengths that the check
// took.
std::string pair_damage(const DramFcb* FCB, int64_t* data_length = nullptr, int64_t* index_length = nullptr);
// The end of the refusal lines of a damaged pair: where to look.
inline constexpr char damaged_pair_advice[] = "memotool users check";
