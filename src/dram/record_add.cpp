// Adding a record: a probe along the new key's slot sequence that refuses a live
// record with the same key and remembers a deleted entry whose space may be reused;
// then the record is written over that deleted record, over one that the scan of the
// whole index (read in one pass) finds, or at the end of the data file, and its entry
// is filed. The index grows once the record count passes three quarters of the table.
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <memory>
#include <vector>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// The add's duplicate test: the key at DAT_KEYPOS of the fetched record.
bool SAME_KEY(DRAM_FCB* FCB) {
    if (FCB->DAT_KEYTYPE == 0) {
        char key[KEY_BUFFER_SIZE];
        KEY_COPY(key, FCB->DAT_REC, DAT_REC_SIZE, FCB->DAT_KEYPOS);
        return FARSTRCMP(key, FCB->STRING_KEY) == 0;
    }
    if (FCB->DAT_KEYPOS < 0 || FCB->DAT_KEYPOS > DAT_REC_SIZE - 4) return false;
    return GET_U32(FCB->DAT_REC + FCB->DAT_KEYPOS) == FCB->BINARY_KEY;
}

// Four entries are 24 bytes, three words; these masks pick the deleted flags (bytes 0,
// 6, 12 and 18) out of them, whatever the machine's byte order.
using WORD_BYTES = std::array<uint8_t, 8>;
constexpr uint64_t FLAG_MASKS[3] = {
    std::bit_cast<uint64_t>(WORD_BYTES{0xFF, 0, 0, 0, 0, 0, 0xFF, 0}),
    std::bit_cast<uint64_t>(WORD_BYTES{0, 0, 0, 0, 0xFF, 0, 0, 0}),
    std::bit_cast<uint64_t>(WORD_BYTES{0, 0, 0xFF, 0, 0, 0, 0, 0}),
};
constexpr long GROUP_BYTES = 24;
constexpr long RUN_GROUPS = 16;

// True when an entry of the run of RUN_GROUPS groups at P has its deleted flag set.
bool ANY_DELETED_FLAG(const uint8_t* P) {
    uint64_t flags = 0;
    for (long g = 0; g < RUN_GROUPS; ++g, P += GROUP_BYTES) {
        uint64_t words[3];
        std::memcpy(words, P, GROUP_BYTES);
        flags |= (words[0] & FLAG_MASKS[0]) | (words[1] & FLAG_MASKS[1]) | (words[2] & FLAG_MASKS[2]);
    }
    return flags != 0;
}

// The offset in TABLE (LENGTH bytes) of the first whole entry that is deleted and not
// re-used, -1 for none; MARKERS tells whether a re-used entry was passed on the way.
// Most runs of entries hold no deleted one: their flags are tested a word at a time
// first.
long FIRST_DELETED_SPACE(const uint8_t* TABLE, long LENGTH, bool* MARKERS) {
    const long entries = LENGTH / IDX_RECORD_SIZE;
    const long run = RUN_GROUPS * GROUP_BYTES / IDX_RECORD_SIZE;
    for (long first = 0; first < entries; first += run) {
        long end = std::min(first + run, entries);
        if (end - first == run && !ANY_DELETED_FLAG(TABLE + first * IDX_RECORD_SIZE)) continue;
        for (long n = first; n < end; ++n) {
            const uint8_t* flags = TABLE + n * IDX_RECORD_SIZE;
            if (flags[0] == 0) continue;
            if (flags[1] == 0) return n * IDX_RECORD_SIZE;
            *MARKERS = true;
        }
    }
    return -1;
}

// The record of a re-used entry that no other entry points at. An add over a deleted
// record marks the deleted entry re-used before it writes its record and files its
// own entry, so that no other add takes the record meanwhile; one killed in between
// leaves the record to no one. Its number, 0 for none.
uint16_t RECORD_LEFT_BY_A_KILLED_ADD(const uint8_t* TABLE, long LENGTH) {
    // One pass: the records that entries own, and the few that markers name.
    std::bitset<MOST_RECORD_NUMBER + 1u> owned;
    std::vector<uint16_t> marked;
    for (long at = 0; at + IDX_RECORD_SIZE <= LENGTH; at += IDX_RECORD_SIZE) {
        IDX_RECORD entry;
        IDX_FROM_BYTES(&entry, TABLE + at);
        if (entry.HASH_RE_USED == 0) owned.set(entry.HASH_PTR);
        else if (entry.HASH_PTR != 0) marked.push_back(entry.HASH_PTR);
    }
    for (uint16_t number : marked)
        if (!owned.test(number)) return number;
    return 0;
}

// Where the probe left the add.
struct ADD_PLACE {
    uint16_t ADD_PTR;        // record number of a deleted entry to reuse, 0 for none
    uint32_t ADD_OFFSET;     // that entry's byte offset in the index
    bool EMPTY_FOUND;        // the probe ended on an empty slot
    uint32_t EMPTY_OFFSET;   // that slot's byte offset
};

// Probes the new key's sequence: 0, -1 (REFUSAL set) for a live duplicate or an
// unreadable slot.
int16_t PROBE_FOR_ADD(DRAM_FCB* FCB, ADD_PLACE* PLACE) {
    IDX_RECORD* entry = FCB->IDX_REC;
    START_HASH(FCB->PROBE);
    do {
        FCB->IDXFPOS = SLOT_OFFSET(FCB->PROBE.HASH_VALUE);
        if (READ_ENTRY(FCB->IDX_HANDLE, FCB->IDXFPOS, entry) != IDX_RECORD_SIZE) {
            return REFUSED(FCB, DRAM_REFUSAL_NOT_READ);
        }
        if (entry->HASH_PTR == 0) {
            PLACE->EMPTY_FOUND = true;
            PLACE->EMPTY_OFFSET = FCB->IDXFPOS;
            return 0;
        }
        if (entry->HASH_CODE != FCB->PROBE.HASH_CRC) {
            if (entry->HASH_DEL_FLG != 0 && entry->HASH_RE_USED == 0 && PLACE->ADD_PTR == 0) {
                PLACE->ADD_PTR = entry->HASH_PTR;
                PLACE->ADD_OFFSET = FCB->IDXFPOS;
            }
        } else if (entry->HASH_RE_USED == 0) {
            // A re-used entry is only a marker: its record belongs to another entry
            // further on, which decides whether the key is held (even when that
            // record holds this very key again).
            FETCH_DAT_REC(FCB);
            if (SAME_KEY(FCB)) {
                if (entry->HASH_DEL_FLG == 0) return REFUSED(FCB, DRAM_REFUSAL_KEY_HELD);
                PLACE->ADD_PTR = entry->HASH_PTR;
                PLACE->ADD_OFFSET = FCB->IDXFPOS;
                return 0;
            }
        }
    } while (NEXT_HASH(FCB->PROBE) == 1);
    return 0;
}

// Whether an entry of the index points at record NUMBER; true also when the index
// cannot be read, so that such a record is left alone.
bool RECORD_IS_FILED(DRAM_FCB* FCB, int64_t number) {
    std::unique_ptr<uint8_t[]> table;
    long got = READ_SLOTS(FCB->IDX_HANDLE, FCB->IDX_SLOTS, &table);
    if (got < 0) return true;
    for (long at = 0; at + IDX_RECORD_SIZE <= got; at += IDX_RECORD_SIZE) {
        IDX_RECORD entry;
        IDX_FROM_BYTES(&entry, table.get() + at);
        if (entry.HASH_PTR == number) return true;
    }
    return false;
}

// The add between its locks.
int16_t ADD_RECORD(DRAM_FCB* FCB, int16_t APPEND) {
    int64_t dat_length = DOS_FILE_LENGTH(FCB->DAT_HANDLE);
    FCB->PROBE.HASH_MAX = FCB->IDX_SLOTS;
    uint16_t max_entryno = static_cast<uint16_t>(static_cast<uint32_t>(FCB->PROBE.HASH_MAX) * 3 / 4);
    uint16_t hash = CRC_CALC(FCB);
    if (FCB->PROBE.HASH_MAX == 0 || dat_length < 0 ||
        READ_ENTRY(FCB->IDX_HANDLE, 0, FCB->IDX_REC) != IDX_RECORD_SIZE) {
        return REFUSED(FCB, DRAM_REFUSAL_NOT_READ);
    }
    // A piece of a record after the last whole one is the append of an add that was
    // killed inside its record's write: no entry points at it, and a record appended
    // after it would lie where no record number leads. The new record goes over it.
    dat_length -= dat_length % FCB->DAT_RECSIZE;
    uint16_t entryno = FCB->IDX_REC->HASH_CODE;
    // An add at the end writes its record, its entry and then the record count: killed
    // between them it leaves one record beyond the count, which no entry points at
    // (the next append goes over it) or which is filed (the count is one short).
    const int64_t records = dat_length / FCB->DAT_RECSIZE - 1;
    uint16_t unfiled = 0;
    if (records == static_cast<int64_t>(entryno) + 1 && records <= MOST_RECORD_NUMBER) {
        if (RECORD_IS_FILED(FCB, records)) entryno = static_cast<uint16_t>(records);
        else unfiled = static_cast<uint16_t>(records);
    }
    FCB->PROBE.HASH_CRC = hash;

    ADD_PLACE place = {};
    if (PROBE_FOR_ADD(FCB, &place) != 0) return -1;

    uint32_t slot_offset;
    uint32_t record_offset;
    bool appended = false;
    if (place.ADD_PTR != 0) {
        slot_offset = place.ADD_OFFSET;
        record_offset = static_cast<uint32_t>(place.ADD_PTR) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
    } else {
        // A full table: the probe met neither an empty slot nor a reusable entry.
        if (!place.EMPTY_FOUND) return REFUSED(FCB, DRAM_REFUSAL_INDEX_FULL);
        slot_offset = place.EMPTY_OFFSET;
        record_offset = APPEND == 0 ? SRCH_DEL(FCB) : 0;
        if (record_offset == 0) {
            // Record numbers are 16-bit: a wrapped number would point at another record.
            if (static_cast<uint64_t>(dat_length) / static_cast<uint64_t>(FCB->DAT_RECSIZE) > MOST_RECORD_NUMBER) {
                return REFUSED(FCB, DRAM_REFUSAL_DATA_FULL);
            }
            record_offset = unfiled != 0 ? static_cast<uint32_t>(unfiled) * static_cast<uint32_t>(FCB->DAT_RECSIZE)
                                         : static_cast<uint32_t>(dat_length);
            appended = true;
            ++entryno;
        }
    }

    uint8_t* record = FCB->DAT_KEYTYPE == 0 ? FCB->USER_REC : FCB->USER_MSG_REC;
    if (FCB->DAT_KEYTYPE == 0) {
        PUT_U32(record + USER_HASH_CODE, hash);
    } else {
        PUT_U16(record + USER_MSG_HASH_CODE, hash);
    }
    FCB->DATFPOS = record_offset;
    IDX_RECORD* entry = FCB->IDX_REC;
    entry->HASH_DEL_FLG = record[0];
    entry->HASH_RE_USED = 0;
    entry->HASH_CODE = hash;
    entry->HASH_PTR = static_cast<uint16_t>(record_offset / static_cast<uint32_t>(FCB->DAT_RECSIZE));
    FCB->IDXFPOS = slot_offset;
    if (!WRITE_RECORD_AT(FCB, record_offset, record) || !WRITE_ENTRY(FCB->IDX_HANDLE, slot_offset, entry)) {
        // An appended record that has no entry is cut off again, so that later
        // records keep their places.
        if (appended) DOS_TRUNCATE(FCB->DAT_HANDLE, dat_length);
        return REFUSED(FCB, DRAM_REFUSAL_NOT_WRITTEN);
    }

    *entry = IDX_RECORD{0, 0, entryno, 0};
    WRITE_ENTRY(FCB->IDX_HANDLE, 0, entry);
    if (entryno > max_entryno) IDX_EXPAND(FCB);
    return 0;
}

}  // namespace

int16_t DRAM_ADD(DRAM_FCB* FCB, int16_t APPEND) {
    if (FCB->DRAM_STATUS == 0 || REFUSE_CHANGE(FCB)) return -1;
    if (BEGIN_RECORD_OPERATION(FCB) != 0) return -1;
    int16_t result = ADD_RECORD(FCB, APPEND);
    END_RECORD_OPERATION(FCB);
    return result;
}

uint32_t SRCH_DEL(DRAM_FCB* FCB) {
    std::unique_ptr<uint8_t[]> table;
    long got = READ_SLOTS(FCB->IDX_HANDLE, FCB->IDX_SLOTS, &table);
    bool markers = false;
    long at = FIRST_DELETED_SPACE(table.get(), got, &markers);
    if (at < 0) {
        uint16_t left = markers ? RECORD_LEFT_BY_A_KILLED_ADD(table.get(), got) : 0;
        return static_cast<uint32_t>(left) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
    }
    IDX_RECORD entry;
    IDX_FROM_BYTES(&entry, table.get() + at);
    entry.HASH_RE_USED = 1;
    FCB->IDXFPOS = static_cast<uint32_t>(IDX_RECORD_SIZE + at);
    // Unless the entry is marked, its record must not be given away.
    if (!WRITE_ENTRY(FCB->IDX_HANDLE, FCB->IDXFPOS, &entry)) return 0;
    return static_cast<uint32_t>(entry.HASH_PTR) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
}
