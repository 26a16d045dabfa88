// Byte-range locks of the record manager. GEN_LOCKER waits for a region that another
// holds for as long as twenty attempts one second apart took (about 20 s), and has it
// as soon as it is let go (dos_lock_waiting); any other refusal fails at once.
// LOCK_DAT and LOCK_IDX lock a region of a block's file and record it in the block, so
// that UNLOCK_DAT and UNLOCK_IDX release it later without naming it again; they tell
// the block's lock_wait_notice, if any, when a region keeps them waiting.
#include "dram/region_locks.h"

#include "dram/dram_internal.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"

int16_t GEN_LOCKER(int HNDL, uint32_t OFFSET, uint32_t LGTH, int16_t CODE, DosWaitNotice notice) {
    DosRetryPacer pacer(region_lock_budget_ticks, notice);
    if (CODE == 0) return dos_lock_waiting(HNDL, OFFSET, LGTH, pacer) == dos_lock_done ? 0 : -1;
    for (;;) {
        DosLockResult result = dos_unlock(HNDL, OFFSET, LGTH);
        if (result == dos_lock_done) return 0;
        if (result > dos_lock_retry || !pacer.wait()) return -1;
    }
}

int16_t LOCK_G(int HNDL, uint32_t OFFSET, uint32_t LGTH) { return GEN_LOCKER(HNDL, OFFSET, LGTH, 0); }

int16_t UNLOCK_G(int HNDL, uint32_t OFFSET, uint32_t LGTH) {
    return GEN_LOCKER(HNDL, OFFSET, LGTH, 1);
}

// The region is recorded before DOS is asked, so it counts as held (and is released
// by the unlock) even when the lock was not obtained. A file open for reading only
// cannot hold a region: a block that only reads goes on without it.
int16_t LOCK_DAT(DramFcb* FCB, uint32_t OFFSET, uint32_t LGTH) {
    if (FCB->RECORD_LOCKING == 0 || FCB->dat_read_only != 0) return 0;
    FCB->DAT_LOCK_ACTIVE = 1;
    FCB->DAT_LOCK_OFFSET = OFFSET;
    FCB->DAT_LOCK_LGTH = LGTH;
    return GEN_LOCKER(FCB->DAT_HANDLE, OFFSET, LGTH, 0, {FCB->lock_wait_notice, FCB->DAT_FILE});
}

void UNLOCK_DAT(DramFcb* FCB) {
    if (FCB->DAT_LOCK_ACTIVE != 0) UNLOCK_G(FCB->DAT_HANDLE, FCB->DAT_LOCK_OFFSET, FCB->DAT_LOCK_LGTH);
    FCB->DAT_LOCK_ACTIVE = 0;
}

int16_t LOCK_IDX(DramFcb* FCB, uint32_t OFFSET, uint32_t LGTH) {
    if (FCB->RECORD_LOCKING == 0 || FCB->idx_read_only != 0) return 0;
    FCB->IDX_LOCK_ACTIVE = 1;
    FCB->IDX_LOCK_OFFSET = OFFSET;
    FCB->IDX_LOCK_LGTH = LGTH;
    return GEN_LOCKER(FCB->IDX_HANDLE, OFFSET, LGTH, 0, {FCB->lock_wait_notice, FCB->IDX_FILE});
}

void UNLOCK_IDX(DramFcb* FCB) {
    if (FCB->IDX_LOCK_ACTIVE != 0) UNLOCK_G(FCB->IDX_HANDLE, FCB->IDX_LOCK_OFFSET, FCB->IDX_LOCK_LGTH);
    FCB->IDX_LOCK_ACTIVE = 0;
}
