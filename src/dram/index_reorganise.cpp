// Reorganisation: the index rebuilt at its own size, which drops the entries of
// records given to others and places the rest afresh.
#include "dram/dram_internal.h"

int16_t RE_ORG(DRAM_FCB* FCB, int16_t) {
    if (FCB->DRAM_STATUS == 0 || REFUSE_CHANGE(FCB)) return -1;
    if (LOCK_DAT(FCB, 0, static_cast<uint32_t>(FCB->DAT_RECSIZE)) != 0) {
        UNLOCK_DAT(FCB);
        return REFUSED(FCB, DRAM_REFUSAL_NOT_LOCKED);
    }
    int16_t result = -1;
    if (REFRESH_INDEX_HANDLE(FCB) == 0) {
        result = REBUILD_INDEX(FCB, FCB->IDX_SLOTS, FCB->IDX_SLOTS)
                     ? 0
                     : REFUSED(FCB, DRAM_REFUSAL_NOT_WRITTEN);
    }
    UNLOCK_DAT(FCB);
    return result;
}
