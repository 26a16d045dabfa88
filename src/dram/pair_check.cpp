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

// Takes non-negative values only: a signed -1 would be converted and print as
// 18446744073709551615. The lengths and owner slots passed here have been tested for a negative
// value before.
std::string number_text(uint64_t n) { return std::to_string(n); }

// The count comes in 64 bits, so that an oversized index is not cut down to 16 bits and taken for
// a table size. An empty file gives -1 in pair_damage, which matches none.
bool is_table_size(int64_t slots) {
    return std::any_of(std::begin(PRIME), std::end(PRIME), [&](uint16_t prime) { return slots == prime; });
}

// Entry 0 (the header) and the SLOTS entries of the table; false when not all of
// them could be read.
bool read_whole_index(int handle, uint16_t slots, std::vector<IDX_RECORD>* table) {
    // The header takes index 0, so slot n of the table stands at index n + 1; the code below that
    // looks up a slot adds this 1.
    table->assign(static_cast<size_t>(slots) + 1, IDX_RECORD{});
    std::unique_ptr<uint8_t[]> slot_bytes;
    if (read_entry(handle, 0, &(*table)[0]) != idx_record_size ||
        read_slots(handle, slots, &slot_bytes) != static_cast<long>(slots) * idx_record_size) {
        return false;
    }
    for (size_t i = 1; i < table->size(); ++i) idx_from_bytes(&(*table)[i], slot_bytes.get() + (i - 1) * idx_record_size);
    return true;
}

// True when a search for HASH, probing TABLE (slots from index 1), reaches SLOT
// before an empty slot or the end of its sequence.
bool reachable(const std::vector<IDX_RECORD>& table, uint16_t slots, uint16_t hash, uint16_t slot) {
    // A probe of its own, so that the walk leaves the one in the block alone.
    HashProbe probe{};
    probe.HASH_CRC = hash;
    probe.HASH_MAX = slots;
    START_HASH(probe);
    do {
        if (probe.HASH_VALUE == slot) return true;
        // Only a record number of 0 ends the walk, as in DRAM_SEARCH; deleted and re-used entries
        // keep the sequence going. The slot is compared before this test, so a walk that arrives
        // at it succeeds.
        if (table[probe.HASH_VALUE + 1u].HASH_PTR == 0) return false;
    } while (NEXT_HASH(probe) == 1);
    return false;
}

// What the check carries from entry to entry.
struct CheckState {
    DramFcb* FCB;
    const std::vector<IDX_RECORD>& table;
    uint16_t slots;
    // Indexed by record number, with element 0 for the filler and never filled. The type is wider
    // than a slot number so that -1 can stand beside all of them.
    std::vector<int32_t> owner;                    // per record: the slot of its own entry, -1 none
    std::map<std::string, uint16_t> live_names;    // upper-cased name -> its live slot
    PairCheck& result;
};

void problem(CheckState& s, const std::string& line) { s.result.problems.push_back(line); }

// The name's hash, the hash kept in the record, the probe sequence, the deleted
// marks and the live names, for the entry in SLOT that owns record PTR.
void check_own_entry(CheckState& s, uint16_t slot, const IDX_RECORD& e, const std::vector<uint8_t>& rec) {
    const std::string slot_text = "slot " + number_text(slot);
    const std::string record_text = "record " + number_text(e.HASH_PTR);
    char name[key_buffer_size];
    // The name is cut and upper-cased by the same routine as in the search, so the hash below is
    // the one a look-up of this name would use.
    key_copy(name, rec.data(), static_cast<int>(rec.size()), USER_NAME);
    uint16_t hash = key_hash(name);
    if (hash != e.HASH_CODE) {
        problem(s, "wrong hash: " + slot_text + " is filed under hash " + number_text(e.HASH_CODE) + ", but the name of " +
                       record_text + " hashes to " + number_text(hash));
    }
    // The hash in the record is 32 bits wide and is compared whole, so anything in its upper half
    // is reported too. A record too short to hold the field is passed over.
    if (rec.size() >= static_cast<size_t>(USER_HASH_CODE + 4) && get_u32(rec.data() + USER_HASH_CODE) != hash) {
        problem(s, "stored hash: " + record_text + " keeps the hash " + number_text(get_u32(rec.data() + USER_HASH_CODE)) +
                       ", but its name hashes to " + number_text(hash));
    }
    // Walks from the hash the entry is filed under, not the one computed from the name. A wrong
    // hash therefore does not bring a second line here as long as the slot lies on the sequence of
    // the filed hash.
    if (!reachable(s.table, s.slots, e.HASH_CODE, slot)) {
        problem(s, "unreachable: " + slot_text + " (hash " + number_text(e.HASH_CODE) +
                       ") is not on its probe sequence before an empty slot");
    }
    const bool entry_deleted = e.HASH_DEL_FLG != 0;
    if (entry_deleted != (rec[USER_DELETED] != 0)) {
        problem(s, "deleted mark: " + slot_text + (entry_deleted ? " is deleted but " : " is live but ") + record_text +
                       (entry_deleted ? " is live" : " is marked deleted"));
    }
    // A deleted entry leaves before the names are compared, so one name may have deleted entries
    // beside its live one without a report.
    if (entry_deleted) {
        ++s.result.deleted;
        return;
    }
    ++s.result.live;
    // emplace keeps the first slot when the name is there already. A name live in slots 3, 7 and 9
    // gives two lines, 3 with 7 and 3 with 9.
    auto [held, added] = s.live_names.emplace(name, slot);
    if (!added) {
        problem(s, "duplicate key: records " + number_text(s.table[held->second + 1u].HASH_PTR) + " and " + number_text(e.HASH_PTR) +
                       " both have live entries under one name (slots " + number_text(held->second) + " and " + number_text(slot) + ")");
    }
}

void check_entry(CheckState& s, uint16_t slot, const IDX_RECORD& e) {
    const std::string slot_text = "slot " + number_text(slot);
    // This test must come first: it also keeps the index into the owner list below within its
    // size. With 10 records, an entry for record 10 passes and one for record 11 stops here,
    // re-used or not.
    if (e.HASH_PTR > s.result.records) {
        problem(s, "past the end: " + slot_text + " points at record " + number_text(e.HASH_PTR) + ", beyond the last record, " +
                       number_text(s.result.records));
        return;
    }
    if (e.HASH_RE_USED != 0) {
        // A marker: its record went to another entry, checked there.
        if (e.HASH_DEL_FLG == 0) problem(s, "re-used mark: " + slot_text + " is marked re-used but not deleted");
        return;
    }
    // The first entry found stays the owner. A second one is reported, but its hash, sequence and
    // marks are still checked below.
    int32_t& owner = s.owner[e.HASH_PTR];
    if (owner >= 0) {
        problem(s, "two entries: record " + number_text(e.HASH_PTR) + " has entries of its own in slots " + number_text(owner) +
                       " and " + number_text(slot));
    } else {
        owner = slot;
    }
    std::vector<uint8_t> rec(static_cast<size_t>(s.FCB->DAT_RECSIZE));
    // Record 0 is the filler, so the record number times the record size is the offset with no
    // adjustment: record 3 of 100-byte records starts at 300.
    uint32_t at = static_cast<uint32_t>(e.HASH_PTR) * static_cast<uint32_t>(s.FCB->DAT_RECSIZE);
    if (read_at(s.FCB->DAT_HANDLE, at, rec.data(), s.FCB->DAT_RECSIZE) != s.FCB->DAT_RECSIZE) {
        problem(s, "unreadable: record " + number_text(e.HASH_PTR) + " could not be read");
        return;
    }
    check_own_entry(s, slot, e, rec);
}

// The data file's and the index's lengths, and the header against them. False when
// the entries cannot be checked at all.
bool check_shapes(DramFcb* FCB, PairCheck& r) {
    const int64_t data = dos_file_length(FCB->DAT_HANDLE);
    const int64_t index = dos_file_length(FCB->IDX_HANDLE);
    const int64_t size = FCB->DAT_RECSIZE;
    if (data < 0 || index < 0) {
        r.problems.push_back("not checked: the length of a file of the pair could not be taken");
        return false;
    }
    if (data % size != 0) {
        r.problems.push_back("partial record: the data file is " + number_text(data) + " bytes, not a whole number of " +
                             number_text(size) + "-byte records");
    }
    if (data < size) r.problems.push_back("no filler: the data file is shorter than one record");
    // The division drops a partial record and the subtraction takes off the filler: 1050 bytes of
    // 100-byte records give 10 - 1 = 9. A file shorter than its filler counts as 0 instead of
    // going below zero.
    r.records = data >= size ? static_cast<uint32_t>(data / size - 1) : 0;
    if (r.records > most_record_number) {
        r.problems.push_back("too many records: the data file holds " + number_text(r.records) +
                             " records after the filler; numbers above 65535 cannot be indexed");
    }
    if (index % idx_record_size != 0) {
        r.problems.push_back("partial entry: the index is " + number_text(index) + " bytes, not a whole number of 6-byte entries");
    }
    if (index / idx_record_size - 1 > 0xFFFF) {
        r.problems.push_back("oversized index: the index holds " + number_text(index / idx_record_size - 1) +
                             " slots, more than 65535");
    }
    r.slots = slots_in(index);
    if (r.slots == 0) r.problems.push_back("no table: the index holds no slot");
    // A partial entry has been reported above already, so the table size is judged only for an
    // index of whole entries.
    if (r.slots != 0 && index % idx_record_size == 0 && !is_table_size(r.slots)) {
        r.problems.push_back("table size: the index holds " + number_text(r.slots) + " slots, none of the table sizes");
    }
    // The other faults found here are noted without ending the check; only an index with no slot
    // leaves nothing to walk.
    return r.slots != 0;
}

// The header has the layout of an entry, with the record count in the hash field. That field has
// 16 bits, so a data file of more than 65535 records cannot match it.
void check_header(const IDX_RECORD& header, PairCheck& r) {
    if (header.HASH_CODE != r.records) {
        r.problems.push_back("header: the record count is " + number_text(header.HASH_CODE) + ", but the data file holds " +
                             number_text(r.records) + " records after the filler");
    }
    if (header.HASH_DEL_FLG != 0 || header.HASH_RE_USED != 0 || header.HASH_PTR != 0) {
        r.problems.push_back("header: the header entry's flags or record number are not zero");
    }
}

void check_locked_pair(DramFcb* FCB, PairCheck& r) {
    if (!check_shapes(FCB, r)) return;
    std::vector<IDX_RECORD> table;
    if (!read_whole_index(FCB->IDX_HANDLE, r.slots, &table)) {
        r.problems.push_back("unreadable: the index could not be read whole");
        return;
    }
    check_header(table[0], r);
    const uint32_t numbered = std::min(r.records, most_record_number);
    // The state refers to the table and the result instead of copying them, so both must outlive
    // it. The owner list has one element more than the numbered records, for the filler.
    CheckState state{FCB, table, r.slots, std::vector<int32_t>(numbered + 1u, -1), {}, r};
    for (uint16_t slot = 0; slot < r.slots; ++slot) {
        const IDX_RECORD& entry = table[slot + 1u];
        if (entry.HASH_PTR != 0) check_entry(state, slot, entry);
    }
    // Runs after all slots have been seen, since any of them may hold the owner. Deleted entries
    // count as owners, re-used markers do not.
    for (uint32_t record = 1; record <= numbered; ++record) {
        if (state.owner[record] < 0) problem(state, "no entry: record " + number_text(record) + " has no index entry of its own");
    }
}

}  // namespace

PairCheck check_pair(DramFcb* FCB) {
    PairCheck result;
    if (FCB->DRAM_STATUS == 0 || FCB->DAT_RECSIZE <= USER_NAME || FCB->DAT_RECSIZE > dat_rec_size) {
        result.problems.push_back("not checked: the block is not open on a pair of named records");
        return result;
    }
    // A begin that fails returns without the matching end, as in DRAM_READ; after one that
    // succeeds, the end must follow, whatever the check finds.
    if (begin_record_operation(FCB) != 0) {
        result.problems.push_back(FCB->refusal == dram_refusal_not_locked
                                      ? "not checked: the pair is locked by another"
                                      : "not checked: the index could not be opened");
        return result;
    }
    check_locked_pair(FCB, result);
    end_record_operation(FCB);
    return result;
}

// Takes no lock itself; RE_ORG calls it while holding the data region. Both lengths are handed out
// before any test, so the caller has them even when the pair is refused.
std::string pair_damage(const DramFcb* FCB, int64_t* data_length, int64_t* index_length) {
    const int64_t data = dos_file_length(FCB->DAT_HANDLE);
    if (data_length != nullptr) *data_length = data;
    const int64_t index = dos_file_length(FCB->IDX_HANDLE);
    if (index_length != nullptr) *index_length = index;
    const int64_t size = FCB->DAT_RECSIZE;
    if (data < 0 || index < 0) return "its length cannot be read";
    if (data < size) return "the data file is shorter than its header";
    if (index % idx_record_size != 0 || !is_table_size(index / idx_record_size - 1)) {
        return "the index's length is no table size";
    }
    if (data % size == 0) return "";
    IDX_RECORD header;
    if (read_entry(FCB->IDX_HANDLE, 0, &header) != idx_record_size) return "its index cannot be read";
    const int64_t records = data / size - 1;
    // With 100-byte records, 1050 bytes hold 9 whole records after the filler: a header count of 9
    // or less is accepted with the piece at the end, a count of 10 is damage.
    if (records < header.HASH_CODE) {
        return "the data file is not a whole number of records";
    }
    return "";
}
