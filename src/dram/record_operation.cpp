// The frame of every record operation: the data-file region first, then the index
// header region, released in the opposite order. Between the two the index handle
// is checked against the file the index name now refers to: another process that
// rebuilt the index (under the data-file region) has replaced that file.
#include "dram/dram_internal.h"
#include "platform/dos_file.h"

int16_t REFRESH_INDEX_HANDLE(DRAM_FCB* FCB) {
    if (FCB->IDX_HANDLE >= 0 && DOS_SAME_FILE(FCB->IDX_HANDLE, FCB->IDX_FILE)) return 0;
    if (FCB->IDX_HANDLE >= 0) DOS_CLOSE(FCB->IDX_HANDLE);
    SET_INDEX_HANDLE(FCB, OPEN_PAIR_FILE(FCB, FCB->IDX_FILE, &FCB->IDX_READ_ONLY));
    return FCB->IDX_HANDLE >= 0 ? 0 : REFUSED(FCB, DRAM_REFUSAL_INDEX_NOT_OPENED);
}

int16_t BEGIN_RECORD_OPERATION(DRAM_FCB* FCB) {
    if (LOCK_DAT(FCB, 0, static_cast<uint32_t>(FCB->DAT_RECSIZE)) != 0) {
        UNLOCK_DAT(FCB);
        return REFUSED(FCB, DRAM_REFUSAL_NOT_LOCKED);
    }
    if (REFRESH_INDEX_HANDLE(FCB) != 0) {
        END_RECORD_OPERATION(FCB);
        return -1;
    }
    if (LOCK_IDX(FCB, 0, IDX_RECORD_SIZE) != 0) {
        END_RECORD_OPERATION(FCB);
        return REFUSED(FCB, DRAM_REFUSAL_NOT_LOCKED);
    }
    return 0;
}

void END_RECORD_OPERATION(DRAM_FCB* FCB) {
    UNLOCK_IDX(FCB);
    UNLOCK_DAT(FCB);
}

bool WRITE_RECORD_AT(DRAM_FCB* FCB, uint32_t OFFSET, const uint8_t* RECORD) {
    if (SEEKFILE(FCB->DAT_HANDLE, OFFSET, 0) != 0) return false;
    return WRITEFILE(FCB->DAT_HANDLE, RECORD, FCB->DAT_RECSIZE) == FCB->DAT_RECSIZE;
}

int16_t REFUSED(DRAM_FCB* FCB, DRAM_REFUSAL WHY) {
    FCB->REFUSAL = WHY;
    return -1;
}
