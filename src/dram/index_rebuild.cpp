// Rebuilding an index: a new empty table is written into the temporary .NDX file in
// large writes, every entry of the old table but the re-used ones is placed in it
// along its own probe sequence, one write per entry, and the files are swapped. The
// old table is read in one pass, and the new one is followed in memory as it is
// filled, so that placing an entry reads nothing. Should the new table not be made
// whole, the temporary file is removed and the old index stays. The growth rebuilds
// at the next table size.
#include <vector>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"

namespace {

constexpr uint16_t largest_grown = 65000;

// Places ENTRY in the first empty slot of its probe sequence in the new table, whose
// size PROBE holds and whose record numbers FILLED follows.
bool place_entry(HashProbe& probe, int new_handle, std::vector<uint16_t>& filled, const IDX_RECORD* entry) {
    probe.HASH_CRC = entry->HASH_CODE;
    START_HASH(probe);
    do {
        if (filled[probe.HASH_VALUE] == 0) {
            filled[probe.HASH_VALUE] = entry->HASH_PTR;
            return write_entry(new_handle, slot_offset(probe.HASH_VALUE), entry);
        }
    } while (NEXT_HASH(probe) == 1);
    return false;
}

// The header unchanged, then every live or deleted entry in the order of its old slot.
bool move_entries(DramFcb* FCB, int new_handle, uint16_t OMAX, uint16_t slots) {
    IDX_RECORD* entry = FCB->IDX_REC;
    if (read_entry(FCB->IDX_HANDLE, 0, entry) != idx_record_size || !write_entry(new_handle, 0, entry)) {
        return false;
    }
    std::unique_ptr<uint8_t[]> old_table;
    const long length = static_cast<long>(OMAX) * idx_record_size;
    if (read_slots(FCB->IDX_HANDLE, OMAX, &old_table) != length) return false;
    std::vector<uint16_t> filled(slots, 0);
    FCB->probe.HASH_MAX = slots;
    for (long at = 0; at < length; at += idx_record_size) {
        idx_from_bytes(entry, old_table.get() + at);
        if (entry->HASH_PTR == 0 || entry->HASH_RE_USED != 0) continue;
        if (!place_entry(FCB->probe, new_handle, filled, entry)) return false;
    }
    return true;
}

// Fills the created temporary file and flushes it: true when it is whole on disk.
bool fill_new_index(DramFcb* FCB, const char* NDX_FILE, int new_handle, uint16_t OMAX, uint16_t slots) {
    bool whole = write_empty_table(new_handle, slots);
    if (CLOSEFILE(new_handle, NDX_FILE) != 0 || !whole) return false;
    new_handle = open_shared(NDX_FILE);
    if (new_handle < 0) return false;
    whole = move_entries(FCB, new_handle, OMAX, slots) && dos_commit(new_handle) == 0;
    return CLOSEFILE(new_handle, NDX_FILE) == 0 && whole;
}

}  // namespace

bool rebuild_index(DramFcb* FCB, uint16_t OMAX, uint16_t slots) {
    const std::string ndx_file = pair_stem(FCB) + ".NDX";
    int new_handle = CREATEFILE(ndx_file.c_str());
    if (new_handle < 0) return false;
    if (!fill_new_index(FCB, ndx_file.c_str(), new_handle, OMAX, slots)) {
        dos_delete(ndx_file);
        return false;
    }
    CLOSEFILE(FCB->IDX_HANDLE, FCB->IDX_FILE);
    BACKUP_IDX(FCB);
    // The new index was flushed before the swap; the directory after it, so that the
    // index's name keeps the new table after a power loss.
    dos_commit_entry(FCB->IDX_FILE);
    set_index_handle(FCB, open_shared(FCB->IDX_FILE));
    return FCB->IDX_HANDLE >= 0;
}

// The add that calls the growth holds the data-file region already, and the index
// header region on the handle that the growth closes: that region is released first.
void IDX_EXPAND(DramFcb* FCB) {
    UNLOCK_IDX(FCB);
    dos_close(FCB->IDX_HANDLE);
    set_index_handle(FCB, open_shared(FCB->IDX_FILE));
    if (FCB->IDX_HANDLE < 0) return;

    uint16_t omax = FCB->idx_slots;
    if (omax >= largest_grown) return;
    uint16_t slots = PRIME[prime_count - 1];
    for (uint16_t prime : PRIME) {
        if (prime > omax) {
            slots = prime;
            break;
        }
    }
    rebuild_index(FCB, omax, slots);
}
