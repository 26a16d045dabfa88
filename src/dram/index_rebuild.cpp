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

constexpr uint16_t LARGEST_GROWN = 65000;

// Places ENTRY in the first empty slot of its probe sequence in the new table, whose
// size PROBE holds and whose record numbers FILLED follows.
bool PLACE_ENTRY(HASH_PROBE& PROBE, int NEW_HANDLE, std::vector<uint16_t>& FILLED, const IDX_RECORD* ENTRY) {
    PROBE.HASH_CRC = ENTRY->HASH_CODE;
    START_HASH(PROBE);
    do {
        if (FILLED[PROBE.HASH_VALUE] == 0) {
            FILLED[PROBE.HASH_VALUE] = ENTRY->HASH_PTR;
            return WRITE_ENTRY(NEW_HANDLE, SLOT_OFFSET(PROBE.HASH_VALUE), ENTRY);
        }
    } while (NEXT_HASH(PROBE) == 1);
    return false;
}

// The header unchanged, then every live or deleted entry in the order of its old slot.
bool MOVE_ENTRIES(DRAM_FCB* FCB, int NEW_HANDLE, uint16_t OMAX, uint16_t SLOTS) {
    IDX_RECORD* entry = FCB->IDX_REC;
    if (READ_ENTRY(FCB->IDX_HANDLE, 0, entry) != IDX_RECORD_SIZE || !WRITE_ENTRY(NEW_HANDLE, 0, entry)) {
        return false;
    }
    std::unique_ptr<uint8_t[]> old_table;
    const long length = static_cast<long>(OMAX) * IDX_RECORD_SIZE;
    if (READ_SLOTS(FCB->IDX_HANDLE, OMAX, &old_table) != length) return false;
    std::vector<uint16_t> filled(SLOTS, 0);
    FCB->PROBE.HASH_MAX = SLOTS;
    for (long at = 0; at < length; at += IDX_RECORD_SIZE) {
        IDX_FROM_BYTES(entry, old_table.get() + at);
        if (entry->HASH_PTR == 0 || entry->HASH_RE_USED != 0) continue;
        if (!PLACE_ENTRY(FCB->PROBE, NEW_HANDLE, filled, entry)) return false;
    }
    return true;
}

// Fills the created temporary file and flushes it: true when it is whole on disk.
bool FILL_NEW_INDEX(DRAM_FCB* FCB, const char* NDX_FILE, int NEW_HANDLE, uint16_t OMAX, uint16_t SLOTS) {
    bool whole = WRITE_EMPTY_TABLE(NEW_HANDLE, SLOTS);
    if (CLOSEFILE(NEW_HANDLE, NDX_FILE) != 0 || !whole) return false;
    NEW_HANDLE = OPEN_SHARED(NDX_FILE);
    if (NEW_HANDLE < 0) return false;
    whole = MOVE_ENTRIES(FCB, NEW_HANDLE, OMAX, SLOTS) && DOS_COMMIT(NEW_HANDLE) == 0;
    return CLOSEFILE(NEW_HANDLE, NDX_FILE) == 0 && whole;
}

}  // namespace

bool REBUILD_INDEX(DRAM_FCB* FCB, uint16_t OMAX, uint16_t SLOTS) {
    const std::string ndx_file = PAIR_STEM(FCB) + ".NDX";
    int new_handle = CREATEFILE(ndx_file.c_str());
    if (new_handle < 0) return false;
    if (!FILL_NEW_INDEX(FCB, ndx_file.c_str(), new_handle, OMAX, SLOTS)) {
        DOS_DELETE(ndx_file);
        return false;
    }
    CLOSEFILE(FCB->IDX_HANDLE, FCB->IDX_FILE);
    BACKUP_IDX(FCB);
    SET_INDEX_HANDLE(FCB, OPEN_SHARED(FCB->IDX_FILE));
    return FCB->IDX_HANDLE >= 0;
}

// The add that calls the growth holds the data-file region already, and the index
// header region on the handle that the growth closes: that region is released first.
void IDX_EXPAND(DRAM_FCB* FCB) {
    UNLOCK_IDX(FCB);
    DOS_CLOSE(FCB->IDX_HANDLE);
    SET_INDEX_HANDLE(FCB, OPEN_SHARED(FCB->IDX_FILE));
    if (FCB->IDX_HANDLE < 0) return;

    uint16_t omax = FCB->IDX_SLOTS;
    if (omax >= LARGEST_GROWN) return;
    uint16_t slots = PRIME[PRIME_COUNT - 1];
    for (uint16_t prime : PRIME) {
        if (prime > omax) {
            slots = prime;
            break;
        }
    }
    REBUILD_INDEX(FCB, omax, slots);
}
