// Rebuilding an index: a new table is written into the temporary .NDX file, every
// entry of the old table but the re-used ones is placed in it along its own probe
// sequence, and the files are swapped. No table is held in memory. Should the new
// table not be made whole, the temporary file is removed and the old index stays.
// The growth rebuilds at the next table size.
#include <cstdio>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"

namespace {

constexpr uint16_t LARGEST_GROWN = 65000;

// Places ENTRY in the first empty slot of its probe sequence in the new table, whose
// size PROBE holds.
bool PLACE_ENTRY(HASH_PROBE& PROBE, int NEW_HANDLE, const IDX_RECORD* ENTRY) {
    IDX_RECORD NDX_REC;
    PROBE.HASH_CRC = ENTRY->HASH_CODE;
    START_HASH(PROBE);
    do {
        if (READ_ENTRY(NEW_HANDLE, SLOT_OFFSET(PROBE.HASH_VALUE), &NDX_REC) != IDX_RECORD_SIZE) return false;
        if (NDX_REC.HASH_PTR == 0) return WRITE_ENTRY(NEW_HANDLE, SLOT_OFFSET(PROBE.HASH_VALUE), ENTRY);
    } while (NEXT_HASH(PROBE) == 1);
    return false;
}

// The header and SLOTS empty slots, one entry per write.
bool WRITE_EMPTY_TABLE(DRAM_FCB* FCB, int NEW_HANDLE, uint16_t SLOTS) {
    *FCB->IDX_REC = IDX_RECORD{};
    uint8_t bytes[IDX_RECORD_SIZE];
    IDX_TO_BYTES(FCB->IDX_REC, bytes);
    for (uint32_t n = 0; n <= SLOTS; ++n) {
        if (WRITEFILE(NEW_HANDLE, bytes, IDX_RECORD_SIZE) != IDX_RECORD_SIZE) return false;
    }
    return true;
}

// The header unchanged, then every live or deleted entry in the order of its old slot.
bool MOVE_ENTRIES(DRAM_FCB* FCB, int NEW_HANDLE, uint16_t OMAX, uint16_t SLOTS) {
    IDX_RECORD* entry = FCB->IDX_REC;
    if (READ_ENTRY(FCB->IDX_HANDLE, 0, entry) != IDX_RECORD_SIZE || !WRITE_ENTRY(NEW_HANDLE, 0, entry)) {
        return false;
    }
    FCB->PROBE.HASH_MAX = SLOTS;
    for (uint32_t j = 1; j <= OMAX; ++j) {
        if (READ_ENTRY(FCB->IDX_HANDLE, IDX_RECORD_SIZE * j, entry) != IDX_RECORD_SIZE) return false;
        if (entry->HASH_PTR == 0 || entry->HASH_RE_USED != 0) continue;
        if (!PLACE_ENTRY(FCB->PROBE, NEW_HANDLE, entry)) return false;
    }
    return true;
}

// Fills the created temporary file and flushes it: true when it is whole on disk.
bool FILL_NEW_INDEX(DRAM_FCB* FCB, const char* NDX_FILE, int NEW_HANDLE, uint16_t OMAX, uint16_t SLOTS) {
    bool whole = WRITE_EMPTY_TABLE(FCB, NEW_HANDLE, SLOTS);
    if (CLOSEFILE(NEW_HANDLE, NDX_FILE) != 0 || !whole) return false;
    NEW_HANDLE = OPEN_SHARED(NDX_FILE);
    if (NEW_HANDLE < 0) return false;
    whole = MOVE_ENTRIES(FCB, NEW_HANDLE, OMAX, SLOTS) && DOS_COMMIT(NEW_HANDLE) == 0;
    return CLOSEFILE(NEW_HANDLE, NDX_FILE) == 0 && whole;
}

}  // namespace

bool REBUILD_INDEX(DRAM_FCB* FCB, uint16_t OMAX, uint16_t SLOTS) {
    char odx_file[FILE_NAME_SIZE];
    char ndx_file[FILE_NAME_SIZE];
    DRAM_SLASHER(FCB);
    std::snprintf(odx_file, sizeof odx_file, "%.79s%.15s.IDX", FCB->DRAM_PATH, FCB->DRAM_FNAME);
    std::snprintf(ndx_file, sizeof ndx_file, "%.79s%.15s.NDX", FCB->DRAM_PATH, FCB->DRAM_FNAME);

    int new_handle = CREATEFILE(ndx_file);
    if (new_handle < 0) return false;
    if (!FILL_NEW_INDEX(FCB, ndx_file, new_handle, OMAX, SLOTS)) {
        DOS_DELETE(ndx_file);
        return false;
    }
    CLOSEFILE(FCB->IDX_HANDLE, odx_file);
    BACKUP_IDX(FCB);
    FCB->IDX_HANDLE = OPEN_SHARED(odx_file);
    return FCB->IDX_HANDLE >= 0;
}

// The add that calls the growth holds the data-file region already, and the index
// header region on the handle that the growth closes: that region is released first.
void IDX_EXPAND(DRAM_FCB* FCB) {
    char odx_file[FILE_NAME_SIZE];
    DRAM_SLASHER(FCB);
    std::snprintf(odx_file, sizeof odx_file, "%.79s%.15s.IDX", FCB->DRAM_PATH, FCB->DRAM_FNAME);
    UNLOCK_IDX(FCB);
    DOS_CLOSE(FCB->IDX_HANDLE);
    FCB->IDX_HANDLE = OPEN_SHARED(odx_file);
    if (FCB->IDX_HANDLE < 0) return;

    uint16_t omax = INDEX_SLOTS(FCB->IDX_HANDLE);
    FCB->PROBE.HASH_MAX = omax;
    if (omax >= LARGEST_GROWN) return;
    uint16_t slots = PRIME[PRIME_COUNT - 1];
    for (uint16_t prime : PRIME) {
        if (prime > omax) {
            slots = prime;
            break;
        }
    }
    FCB->PROBE.HASH_MAX = slots;
    REBUILD_INDEX(FCB, omax, slots);
}
