// Reorganisation: the index rebuilt at its own size, which drops the entries of
// records given to others and places the rest afresh.
#include "dram/dram_internal.h"
#include "dram/pair_check.h"
#include "dram/region_locks.h"

int16_t RE_ORG(DramFcb* FCB, int16_t) {
    if (FCB->DRAM_STATUS == 0 || refuse_change(FCB)) return -1;
    const LockedRange region = data_region(FCB);
    if (LOCK_DAT(FCB, region.offset, region.length) != 0) {
        UNLOCK_DAT(FCB);
        return refused(FCB, dram_refusal_not_locked);
    }
    int16_t result = -1;
    if (refresh_index_handle(FCB) == 0) {
        if (!pair_damage(FCB).empty()) result = refused(FCB, dram_refusal_damaged);
        else if (!rebuild_index(FCB, FCB->idx_slots, FCB->idx_slots)) result = refused(FCB, dram_refusal_not_written);
        else result = 0;
    }
    UNLOCK_DAT(FCB);
    return result;
}
