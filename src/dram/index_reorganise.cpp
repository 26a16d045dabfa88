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
        FCB->PROBE.HASH_MAX = FCB->IDX_SLOTS;
        result = REBUILD_INDEX(FCB, FCB->PROBE.HASH_MAX, FCB->PROBE.HASH_MAX)
                     ? 0
                     : REFUSED(FCB, DRAM_REFUSAL_NOT_WRITTEN);
    }
    UNLOCK_DAT(FCB);
    return result;
}
