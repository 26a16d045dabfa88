// The user-file checker. The whole table is read into memory (at most 65536
// entries of 6 bytes) so that each entry's probe sequence can be walked; records are
// read one at a time, only those that an entry owns.
#include "dram/pair_check.h"

#include <algorithm>
#include <map>
#include <memory>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"

namespace {

std::string N(uint64_t n) { return std::to_string(n); }

// Entry 0 (the header) and the SLOTS entries of the table; false when not all of
// them could be read.
bool READ_WHOLE_INDEX(int HANDLE, uint16_t SLOTS, std::vector<IDX_RECORD>* TABLE) {
    TABLE->assign(static_cast<size_t>(SLOTS) + 1, IDX_RECORD{});
    std::unique_ptr<uint8_t[]> slots;
    if (READ_ENTRY(HANDLE, 0, &(*TABLE)[0]) != IDX_RECORD_SIZE ||
        READ_SLOTS(HANDLE, SLOTS, &slots) != static_cast<long>(SLOTS) * IDX_RECORD_SIZE) {
        return false;
    }
    for (size_t i = 1; i < TABLE->size(); ++i) IDX_FROM_BYTES(&(*TABLE)[i], slots.get() + (i - 1) * IDX_RECORD_SIZE);
    return true;
}

// True when a search for HASH, probing TABLE (slots from index 1), reaches SLOT
// before an empty slot or the end of its sequence.
bool REACHABLE(const std::vector<IDX_RECORD>& TABLE, uint16_t SLOTS, uint16_t HASH, uint16_t SLOT) {
    HASH_PROBE probe{};
    probe.HASH_CRC = HASH;
    probe.HASH_MAX = SLOTS;
    START_HASH(probe);
    do {
        if (probe.HASH_VALUE == SLOT) return true;
        if (TABLE[probe.HASH_VALUE + 1u].HASH_PTR == 0) return false;
    } while (NEXT_HASH(probe) == 1);
    return false;
}

// What the check carries from entry to entry.
struct CHECK_STATE {
    DRAM_FCB* FCB;
    const std::vector<IDX_RECORD>& TABLE;
    uint16_t SLOTS;
    std::vector<int32_t> OWNER;                    // per record: the slot of its own entry, -1 none
    std::map<std::string, uint16_t> LIVE_NAMES;    // upper-cased name -> its live slot
    PAIR_CHECK& RESULT;
};

void PROBLEM(CHECK_STATE& S, const std::string& line) { S.RESULT.PROBLEMS.push_back(line); }

// The name's hash, the hash kept in the record, the probe sequence, the deleted
// marks and the live names, for the entry in SLOT that owns record PTR.
void CHECK_OWN_ENTRY(CHECK_STATE& S, uint16_t SLOT, const IDX_RECORD& E, const std::vector<uint8_t>& REC) {
    const std::string slot = "slot " + N(SLOT);
    const std::string record = "record " + N(E.HASH_PTR);
    char name[KEY_BUFFER_SIZE];
    KEY_COPY(name, REC.data(), static_cast<int>(REC.size()), USER_NAME);
    uint16_t hash = KEY_HASH(name);
    if (hash != E.HASH_CODE) {
        PROBLEM(S, "wrong hash: " + slot + " is filed under hash " + N(E.HASH_CODE) + ", but the name of " +
                       record + " hashes to " + N(hash));
    }
    if (REC.size() >= static_cast<size_t>(USER_HASH_CODE + 4) && GET_U32(REC.data() + USER_HASH_CODE) != hash) {
        PROBLEM(S, "stored hash: " + record + " keeps the hash " + N(GET_U32(REC.data() + USER_HASH_CODE)) +
                       ", but its name hashes to " + N(hash));
    }
    if (!REACHABLE(S.TABLE, S.SLOTS, E.HASH_CODE, SLOT)) {
        PROBLEM(S, "unreachable: " + slot + " (hash " + N(E.HASH_CODE) +
                       ") is not on its probe sequence before an empty slot");
    }
    const bool entry_deleted = E.HASH_DEL_FLG != 0;
    if (entry_deleted != (REC[USER_DELETED] != 0)) {
        PROBLEM(S, "deleted mark: " + slot + (entry_deleted ? " is deleted but " : " is live but ") + record +
                       (entry_deleted ? " is live" : " is marked deleted"));
    }
    if (entry_deleted) {
        ++S.RESULT.DELETED;
        return;
    }
    ++S.RESULT.LIVE;
    auto [held, added] = S.LIVE_NAMES.emplace(name, SLOT);
    if (!added) {
        PROBLEM(S, "duplicate key: records " + N(S.TABLE[held->second + 1u].HASH_PTR) + " and " + N(E.HASH_PTR) +
                       " both have live entries under one name (slots " + N(held->second) + " and " + N(SLOT) + ")");
    }
}

void CHECK_ENTRY(CHECK_STATE& S, uint16_t SLOT, const IDX_RECORD& E) {
    const std::string slot = "slot " + N(SLOT);
    if (E.HASH_PTR > S.RESULT.RECORDS) {
        PROBLEM(S, "past the end: " + slot + " points at record " + N(E.HASH_PTR) + ", beyond the last record, " +
                       N(S.RESULT.RECORDS));
        return;
    }
    if (E.HASH_RE_USED != 0) {
        // A marker: its record went to another entry, checked there.
        if (E.HASH_DEL_FLG == 0) PROBLEM(S, "re-used mark: " + slot + " is marked re-used but not deleted");
        return;
    }
    int32_t& owner = S.OWNER[E.HASH_PTR];
    if (owner >= 0) {
        PROBLEM(S, "two entries: record " + N(E.HASH_PTR) + " has entries of its own in slots " + N(owner) +
                       " and " + N(SLOT));
    } else {
        owner = SLOT;
    }
    std::vector<uint8_t> rec(static_cast<size_t>(S.FCB->DAT_RECSIZE));
    uint32_t at = static_cast<uint32_t>(E.HASH_PTR) * static_cast<uint32_t>(S.FCB->DAT_RECSIZE);
    if (SEEKFILE(S.FCB->DAT_HANDLE, at, 0) != 0 ||
        READFILE(S.FCB->DAT_HANDLE, rec.data(), S.FCB->DAT_RECSIZE) != S.FCB->DAT_RECSIZE) {
        PROBLEM(S, "unreadable: record " + N(E.HASH_PTR) + " could not be read");
        return;
    }
    CHECK_OWN_ENTRY(S, SLOT, E, rec);
}

// The data file's and the index's lengths, and the header against them. False when
// the entries cannot be checked at all.
bool CHECK_SHAPES(DRAM_FCB* FCB, PAIR_CHECK& R) {
    const int64_t data = DOS_FILE_LENGTH(FCB->DAT_HANDLE);
    const int64_t index = DOS_FILE_LENGTH(FCB->IDX_HANDLE);
    const int64_t size = FCB->DAT_RECSIZE;
    if (data < 0 || index < 0) {
        R.PROBLEMS.push_back("not checked: the length of a file of the pair could not be taken");
        return false;
    }
    if (data % size != 0) {
        R.PROBLEMS.push_back("partial record: the data file is " + N(data) + " bytes, not a whole number of " +
                             N(size) + "-byte records");
    }
    if (data < size) R.PROBLEMS.push_back("no filler: the data file is shorter than one record");
    R.RECORDS = data >= size ? static_cast<uint32_t>(data / size - 1) : 0;
    if (R.RECORDS > MOST_RECORD_NUMBER) {
        R.PROBLEMS.push_back("too many records: the data file holds " + N(R.RECORDS) +
                             " records after the filler; numbers above 65535 cannot be indexed");
    }
    if (index % IDX_RECORD_SIZE != 0) {
        R.PROBLEMS.push_back("partial entry: the index is " + N(index) + " bytes, not a whole number of 6-byte entries");
    }
    if (index / IDX_RECORD_SIZE - 1 > 0xFFFF) {
        R.PROBLEMS.push_back("oversized index: the index holds " + N(index / IDX_RECORD_SIZE - 1) +
                             " slots, more than 65535");
    }
    R.SLOTS = SLOTS_IN(index);
    if (R.SLOTS == 0) R.PROBLEMS.push_back("no table: the index holds no slot");
    return R.SLOTS != 0;
}

void CHECK_HEADER(const IDX_RECORD& HEADER, PAIR_CHECK& R) {
    if (HEADER.HASH_CODE != R.RECORDS) {
        R.PROBLEMS.push_back("header: the record count is " + N(HEADER.HASH_CODE) + ", but the data file holds " +
                             N(R.RECORDS) + " records after the filler");
    }
    if (HEADER.HASH_DEL_FLG != 0 || HEADER.HASH_RE_USED != 0 || HEADER.HASH_PTR != 0) {
        R.PROBLEMS.push_back("header: the header entry's flags or record number are not zero");
    }
}

void CHECK_LOCKED_PAIR(DRAM_FCB* FCB, PAIR_CHECK& R) {
    if (!CHECK_SHAPES(FCB, R)) return;
    std::vector<IDX_RECORD> table;
    if (!READ_WHOLE_INDEX(FCB->IDX_HANDLE, R.SLOTS, &table)) {
        R.PROBLEMS.push_back("unreadable: the index could not be read whole");
        return;
    }
    CHECK_HEADER(table[0], R);
    const uint32_t numbered = std::min(R.RECORDS, MOST_RECORD_NUMBER);
    CHECK_STATE state{FCB, table, R.SLOTS, std::vector<int32_t>(numbered + 1u, -1), {}, R};
    for (uint16_t slot = 0; slot < R.SLOTS; ++slot) {
        const IDX_RECORD& entry = table[slot + 1u];
        if (entry.HASH_PTR != 0) CHECK_ENTRY(state, slot, entry);
    }
    for (uint32_t record = 1; record <= numbered; ++record) {
        if (state.OWNER[record] < 0) PROBLEM(state, "no entry: record " + N(record) + " has no index entry of its own");
    }
}

}  // namespace

PAIR_CHECK CHECK_PAIR(DRAM_FCB* FCB) {
    PAIR_CHECK result;
    if (FCB->DRAM_STATUS == 0 || FCB->DAT_RECSIZE <= USER_NAME || FCB->DAT_RECSIZE > DAT_REC_SIZE) {
        result.PROBLEMS.push_back("not checked: the block is not open on a pair of named records");
        return result;
    }
    if (BEGIN_RECORD_OPERATION(FCB) != 0) {
        result.PROBLEMS.push_back(FCB->REFUSAL == DRAM_REFUSAL_NOT_LOCKED
                                      ? "not checked: the pair is locked by another"
                                      : "not checked: the index could not be opened");
        return result;
    }
    CHECK_LOCKED_PAIR(FCB, result);
    END_RECORD_OPERATION(FCB);
    return result;
}
