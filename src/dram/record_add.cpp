// Adding a record: a probe along the new key's slot sequence that refuses a live
// record with the same key and remembers a deleted entry whose space may be reused;
// then the record is written over that deleted record, over one that a scan of the
// index in slot order finds, or at the end of the data file, and its entry is filed.
// The index grows once the record count passes three quarters of the table.
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "platform/dos_mapping.h"
#include "platform/dos_name_watch.h"
#include "platform/dos_write_watch.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// The add's duplicate test: the key at DAT_KEYPOS of the fetched record.
bool same_key(DramFcb* FCB) {
    if (FCB->DAT_KEYTYPE == 0) {
        char key[key_buffer_size];
        key_copy(key, FCB->DAT_REC, dat_rec_size, FCB->DAT_KEYPOS);
        return FARSTRCMP(key, FCB->STRING_KEY) == 0;
    }
    if (FCB->DAT_KEYPOS < 0 || FCB->DAT_KEYPOS > dat_rec_size - 4) return false;
    return get_u32(FCB->DAT_REC + FCB->DAT_KEYPOS) == FCB->BINARY_KEY;
}

// The scans of the index look at it through the block's mapping of the index file
// (DosMapping), which copies nothing. Where the index cannot be mapped they read it in
// blocks of 8192 entries into the block's scan_block, made at the first such scan and
// kept for the next adds; the search for deleted space stops at the block that holds
// its entry.
constexpr long scan_block_bytes = 8192 * idx_record_size;

// The block's mapping of the index, made or made afresh when the index file or its
// length changed (INDEX_LENGTH, when the caller has just taken it, else -1): null when
// the index cannot be mapped.
const uint8_t* index_mapping(DramFcb* FCB, int64_t index_length, int64_t* mapped) {
    if (FCB->index_map == nullptr) FCB->index_map = new DosMapping;
    if (index_length >= 0) return FCB->index_map->view(FCB->IDX_HANDLE, index_length, mapped);
    return FCB->index_map->view(FCB->IDX_HANDLE, mapped);
}

// The LENGTH bytes of the table's slots through the block's mapping (the one the add
// made at its start, else one made now): null when the index cannot be mapped or is
// shorter than the table.
const uint8_t* mapped_slots(DramFcb* FCB, long length) {
    int64_t mapped = 0;
    const uint8_t* bytes = FCB->index_map != nullptr ? FCB->index_map->kept(&mapped) : nullptr;
    if (bytes == nullptr) bytes = index_mapping(FCB, -1, &mapped);
    if (bytes == nullptr || mapped < slot_offset(0) + length) return nullptr;
    return bytes + slot_offset(0);
}

// Hands the table's slots to VISIT(bytes, index offset of the first, length) until it
// answers true: all at once through the mapping, else block by block. True when it
// did, false when the table ended first or a block could not be read whole. *WHOLE
// tells whether every slot was looked at, *MAPPED, when given, whether through the
// mapping.
template <typename Visit>
bool scan_index(DramFcb* FCB, bool* whole, Visit visit, bool* mapped = nullptr) {
    *whole = false;
    const long length = static_cast<long>(FCB->idx_slots) * idx_record_size;
    if (const uint8_t* slots = mapped_slots(FCB, length)) {
        if (mapped != nullptr) *mapped = true;
        if (visit(slots, slot_offset(0), length)) return true;
        *whole = true;
        return false;
    }
    if (FCB->scan_block == nullptr) FCB->scan_block = static_cast<uint8_t*>(std::malloc(scan_block_bytes));
    if (FCB->scan_block == nullptr) return false;
    for (long done = 0; done < length; done += scan_block_bytes) {
        const long want = std::min(scan_block_bytes, length - done);
        const uint32_t offset = slot_offset(0) + static_cast<uint32_t>(done);
        if (read_table_at(FCB->IDX_HANDLE, offset, FCB->scan_block, want) != want) return false;
        if (visit(FCB->scan_block, offset, want)) return true;
    }
    *whole = true;
    return false;
}

// Eight entries are 48 bytes, six words; the deleted flags are bytes 0, 6, ..., 42 of
// them. Words 0 and 3, 1 and 4, 2 and 5 hold them at the same places, which these
// masks pick out, whatever the machine's byte order.
using WordBytes = std::array<uint8_t, 8>;
constexpr uint64_t flag_masks[3] = {
    std::bit_cast<uint64_t>(WordBytes{0xFF, 0, 0, 0, 0, 0, 0xFF, 0}),
    std::bit_cast<uint64_t>(WordBytes{0, 0, 0, 0, 0xFF, 0, 0, 0}),
    std::bit_cast<uint64_t>(WordBytes{0, 0, 0xFF, 0, 0, 0, 0, 0}),
};
constexpr long group_bytes = 48;
constexpr long run_groups = 16;
constexpr long run_entries = run_groups * group_bytes / idx_record_size;

uint64_t word_at(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// True when an entry of the run of run_groups groups at P has its deleted flag set.
// Each of the six words of a group is or-ed into a lane of its own and the lanes are
// masked once at the end: independent ors that the compiler does in vector registers.
bool any_deleted_flag(const uint8_t* p) {
    uint64_t l0 = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0, l5 = 0;
    for (long g = 0; g < run_groups; ++g, p += group_bytes) {
        l0 |= word_at(p);
        l1 |= word_at(p + 8);
        l2 |= word_at(p + 16);
        l3 |= word_at(p + 24);
        l4 |= word_at(p + 32);
        l5 |= word_at(p + 40);
    }
    return (((l0 | l3) & flag_masks[0]) | ((l1 | l4) & flag_masks[1]) | ((l2 | l5) & flag_masks[2])) != 0;
}

// The offset in TABLE (LENGTH bytes) of the first whole entry that is deleted and not
// re-used, -1 for none; MARKERS tells whether a re-used entry was passed on the way.
// Most runs of entries hold no deleted one: their flags are tested many at a time
// first.
long first_deleted_space(const uint8_t* table, long length, bool* markers) {
    const long entries = length / idx_record_size;
    for (long first = 0; first < entries; first += run_entries) {
        long end = std::min(first + run_entries, entries);
        if (end - first == run_entries && !any_deleted_flag(table + first * idx_record_size)) continue;
        for (long n = first; n < end; ++n) {
            const uint8_t* flags = table + n * idx_record_size;
            if (flags[0] == 0) continue;
            if (flags[1] == 0) return n * idx_record_size;
            *markers = true;
        }
    }
    return -1;
}

// The record of a re-used entry that no other entry points at. An add over a deleted
// record marks the deleted entry re-used before it writes its record and files its
// own entry, so that no other add takes the record meanwhile; one killed in between
// leaves the record to no one. Its number; 0 for none, and when the index cannot be
// read whole.
uint16_t record_left_by_a_killed_add(DramFcb* FCB) {
    // One pass: the records that entries own, and the few that markers name.
    std::bitset<most_record_number + 1u> owned;
    std::vector<uint16_t> marked;
    bool whole = false;
    scan_index(FCB, &whole, [&](const uint8_t* bytes, uint32_t, long length) {
        for (long at = 0; at + idx_record_size <= length; at += idx_record_size) {
            IDX_RECORD entry;
            idx_from_bytes(&entry, bytes + at);
            if (entry.HASH_RE_USED == 0) owned.set(entry.HASH_PTR);
            else if (entry.HASH_PTR != 0) marked.push_back(entry.HASH_PTR);
        }
        return false;
    });
    if (!whole) return 0;
    for (uint16_t number : marked)
        if (!owned.test(number)) return number;
    return 0;
}

// SRCH_DEL; *NONE tells whether it looked at every entry through the mapping and found
// neither deleted space nor a record that a killed add left to no one.
uint32_t search_deleted_space(DramFcb* FCB, bool* none) {
    bool markers = false;
    bool whole = false;
    bool mapped = false;
    IDX_RECORD entry{};
    *none = false;
    bool found = scan_index(
        FCB, &whole,
        [&](const uint8_t* bytes, uint32_t offset, long length) {
            long at = first_deleted_space(bytes, length, &markers);
            if (at < 0) return false;
            idx_from_bytes(&entry, bytes + at);
            FCB->IDXFPOS = offset + static_cast<uint32_t>(at);
            return true;
        },
        &mapped);
    if (!found) {
        uint16_t left = markers && whole ? record_left_by_a_killed_add(FCB) : 0;
        *none = whole && mapped && left == 0;
        return static_cast<uint32_t>(left) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
    }
    entry.HASH_RE_USED = 1;
    // Unless the entry is marked, on the disk too, its record must not be given away.
    if (!write_entry(FCB->IDX_HANDLE, FCB->IDXFPOS, &entry) || dos_commit(FCB->IDX_HANDLE) != 0) return 0;
    return static_cast<uint32_t>(entry.HASH_PTR) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
}

// The search for deleted space reads the whole index when it finds none, and an
// index that fills without deletes is searched in vain at every add. Once a search
// found none, the next add skips it while the watch of the index's writes tells that
// no process wrote the index since this add's own writes: every other writer (another
// block of this process or another process, with the host's programs, which write
// with write calls) is told. The limits of the watch, a writer through a writable
// shared mapping, and a write between the search and the end of this add's own writes
// (which only a block or a program that does not take the pair's regions lets
// happen), can only hide a delete: an add then appends where it would have reused a
// deleted record's space, and a later search finds that space. No space is ever given
// from what was remembered: only that there was none. The index is watched only where
// it is mapped (a local file system, whose writers the watch is told of).
//
// A new watch was told nothing of what happened before it was made: the name is looked
// at once more after it, so that its quiet also tells that the index was not swapped.
//
// A block that adds once (memotool's users add) gets no watch: a queue that has held
// one costs the system milliseconds to close, at the latest when the process ends.
// The watch is made at the second search that finds nothing.
void note_no_deleted_space(DramFcb* FCB) {
    if (FCB->index_writes == nullptr) {
        if (FCB->searched_in_vain == 0) {
            FCB->searched_in_vain = 1;
            return;
        }
        FCB->index_writes = new DosWriteWatch;
    }
    DosWriteWatch* writes = FCB->index_writes;
    bool made = false;
    if (!writes->watching() && FCB->index_watch_refused == 0) {
        made = writes->watch(FCB->IDX_HANDLE);
        if (!made) FCB->index_watch_refused = 1;
    }
    FCB->no_deleted_space = writes->settle() ? 1 : 0;
    if (made && (FCB->index_name == nullptr || !FCB->index_name->names_file(FCB->IDX_HANDLE, FCB->IDX_FILE))) {
        writes->unwatch();
        FCB->no_deleted_space = 0;
    }
}

// Where the probe left the add.
struct AddPlace {
    uint16_t ADD_PTR;        // record number of a deleted entry to reuse, 0 for none
    uint32_t add_offset;     // that entry's byte offset in the index
    bool empty_found;        // the probe ended on an empty slot
    uint32_t empty_offset;   // that slot's byte offset
};

// Probes the new key's sequence: 0, -1 (REFUSAL set) for a live duplicate or an
// unreadable slot.
int16_t probe_for_add(DramFcb* FCB, AddPlace* place) {
    IDX_RECORD* entry = FCB->IDX_REC;
    START_HASH(FCB->probe);
    do {
        FCB->IDXFPOS = slot_offset(FCB->probe.HASH_VALUE);
        if (read_index_entry(FCB, FCB->IDXFPOS, entry) != idx_record_size) {
            return refused(FCB, dram_refusal_not_read);
        }
        if (entry->HASH_PTR == 0) {
            place->empty_found = true;
            place->empty_offset = FCB->IDXFPOS;
            return 0;
        }
        if (entry->HASH_CODE != FCB->probe.HASH_CRC) {
            if (entry->HASH_DEL_FLG != 0 && entry->HASH_RE_USED == 0 && place->ADD_PTR == 0) {
                place->ADD_PTR = entry->HASH_PTR;
                place->add_offset = FCB->IDXFPOS;
            }
        } else if (entry->HASH_RE_USED == 0) {
            // A re-used entry is only a marker: its record belongs to another entry
            // further on, which decides whether the key is held (even when that
            // record holds this very key again).
            FETCH_DAT_REC(FCB);
            if (same_key(FCB)) {
                if (entry->HASH_DEL_FLG == 0) return refused(FCB, dram_refusal_key_held);
                place->ADD_PTR = entry->HASH_PTR;
                place->add_offset = FCB->IDXFPOS;
                return 0;
            }
        }
    } while (NEXT_HASH(FCB->probe) == 1);
    return 0;
}

// The record count COUNT raised over the records after it, up to RECORDS, that an
// entry points at: the count ends before the first one that none points at. RECORDS
// when the index cannot be read whole, so that no such record is written over.
uint16_t count_over_filed(DramFcb* FCB, uint16_t count, uint16_t records) {
    std::vector<bool> filed(static_cast<size_t>(records - count), false);
    bool whole = false;
    scan_index(FCB, &whole, [&](const uint8_t* bytes, uint32_t, long length) {
        for (long at = 0; at + idx_record_size <= length; at += idx_record_size) {
            const uint16_t number = get_u16(bytes + at + 4);
            if (number > count && number <= records) filed[number - count - 1u] = true;
        }
        return false;
    });
    if (!whole) return records;
    uint16_t raised = count;
    while (raised < records && filed[raised - count]) ++raised;
    return raised;
}

// The add between its locks, with the files' lengths taken under them. The header
// and the probed slots are read through the block's mapping of the index when the
// index can be mapped.
int16_t add_record(DramFcb* FCB, int16_t APPEND, int64_t dat_length, int64_t idx_length) {
    FCB->probe.HASH_MAX = FCB->idx_slots;
    uint16_t max_entryno = static_cast<uint16_t>(static_cast<uint32_t>(FCB->probe.HASH_MAX) * 3 / 4);
    uint16_t hash = CRC_CALC(FCB);
    int64_t mapped = 0;
    FCB->index_map_current = idx_length > 0 && index_mapping(FCB, idx_length, &mapped) != nullptr ? 1 : 0;
    // Kept by the index-swap check only while the watch of the index's writes is quiet.
    const bool none_known = FCB->no_deleted_space != 0;
    FCB->no_deleted_space = 0;
    if (FCB->probe.HASH_MAX == 0 || dat_length < 0 ||
        read_index_entry(FCB, 0, FCB->IDX_REC) != idx_record_size) {
        return refused(FCB, dram_refusal_not_read);
    }
    // A piece of a record after the last whole one is the append of an add that was
    // killed inside its record's write: no entry points at it, and a record appended
    // after it would lie where no record number leads. The new record goes over it.
    dat_length -= dat_length % FCB->DAT_RECSIZE;
    uint16_t entryno = FCB->IDX_REC->HASH_CODE;
    // An add at the end writes its record, its entry and then the record count: killed
    // between them it leaves one record beyond the count, which no entry points at
    // (the next append goes over it) or which is filed (the count is one short). The
    // count is not flushed before the next add appends, so a power loss may take the
    // counts of several adds and leave their records, each filed but perhaps the
    // last, beyond the count. The count is raised over the filed ones.
    const int64_t records = dat_length / FCB->DAT_RECSIZE - 1;
    uint16_t unfiled = 0;
    if (records > static_cast<int64_t>(entryno) && records <= most_record_number) {
        entryno = count_over_filed(FCB, entryno, static_cast<uint16_t>(records));
        if (records == static_cast<int64_t>(entryno) + 1) unfiled = static_cast<uint16_t>(records);
    }
    FCB->probe.HASH_CRC = hash;

    AddPlace place = {};
    if (probe_for_add(FCB, &place) != 0) return -1;

    uint32_t slot_offset;
    uint32_t record_offset;
    bool appended = false;
    bool none_found = false;
    if (place.ADD_PTR != 0) {
        slot_offset = place.add_offset;
        record_offset = static_cast<uint32_t>(place.ADD_PTR) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
    } else {
        // A full table: the probe met neither an empty slot nor a reusable entry.
        if (!place.empty_found) return refused(FCB, dram_refusal_index_full);
        slot_offset = place.empty_offset;
        none_found = none_known;
        record_offset = APPEND == 0 && !none_known ? search_deleted_space(FCB, &none_found) : 0;
        if (record_offset == 0) {
            // Record numbers are 16-bit: a wrapped number would point at another record.
            if (static_cast<uint64_t>(dat_length) / static_cast<uint64_t>(FCB->DAT_RECSIZE) > most_record_number) {
                return refused(FCB, dram_refusal_data_full);
            }
            record_offset = unfiled != 0 ? static_cast<uint32_t>(unfiled) * static_cast<uint32_t>(FCB->DAT_RECSIZE)
                                         : static_cast<uint32_t>(dat_length);
            appended = true;
            ++entryno;
        }
    }

    uint8_t* record = FCB->DAT_KEYTYPE == 0 ? FCB->USER_REC : FCB->USER_MSG_REC;
    if (FCB->DAT_KEYTYPE == 0) {
        put_u32(record + USER_HASH_CODE, hash);
    } else {
        put_u16(record + USER_MSG_HASH_CODE, hash);
    }
    FCB->DATFPOS = record_offset;
    IDX_RECORD* entry = FCB->IDX_REC;
    entry->HASH_DEL_FLG = record[0];
    entry->HASH_RE_USED = 0;
    entry->HASH_CODE = hash;
    entry->HASH_PTR = static_cast<uint16_t>(record_offset / static_cast<uint32_t>(FCB->DAT_RECSIZE));
    FCB->IDXFPOS = slot_offset;
    // Each write reaches the disk before the next one that depends on it, so that a
    // power loss leaves what a kill between them leaves: the record before the entry
    // that names it, the entry before the record count that counts it.
    if (!write_record_at(FCB, record_offset, record) || dos_commit(FCB->DAT_HANDLE) != 0 ||
        !write_entry(FCB->IDX_HANDLE, slot_offset, entry)) {
        // An appended record that has no entry is cut off again, so that later
        // records keep their places.
        if (appended) dos_truncate(FCB->DAT_HANDLE, dat_length);
        return refused(FCB, dram_refusal_not_written);
    }
    if (dos_commit(FCB->IDX_HANDLE) != 0) return refused(FCB, dram_refusal_not_written);

    *entry = IDX_RECORD{0, 0, entryno, 0};
    write_entry(FCB->IDX_HANDLE, 0, entry);
    // A record added with its deleted flag set gives the index deleted space.
    if (none_found && record[0] == 0) note_no_deleted_space(FCB);
    if (entryno > max_entryno) IDX_EXPAND(FCB);
    return 0;
}

}  // namespace

int16_t DRAM_ADD(DramFcb* FCB, int16_t APPEND) {
    if (FCB->DRAM_STATUS == 0 || refuse_change(FCB)) return -1;
    int64_t dat_length = -1;
    int64_t idx_length = -1;
    if (begin_change(FCB, &dat_length, &idx_length) != 0) return -1;
    int16_t result = add_record(FCB, APPEND, dat_length, idx_length);
    end_record_operation(FCB);
    return result;
}

uint32_t SRCH_DEL(DramFcb* FCB) {
    bool none = false;
    return search_deleted_space(FCB, &none);
}
