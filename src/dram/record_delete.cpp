// Delete and undelete flip the deleted flags of a record and of its index entry in
// place; nothing is moved, so the record can be restored until its space is reused.
// Both work on string-keyed files only and find the record by its name.
#include "dram/dram_internal.h"
#include "platform/dos_file.h"

namespace {

// Table size, hash and the search by name: true when the record was found (it is
// then in USER_REC, its entry in IDX_REC).
bool find_by_name(DramFcb* FCB) {
    FCB->probe.HASH_MAX = FCB->idx_slots;
    FCB->probe.HASH_CRC = CRC_CALC(FCB);
    return FCB->probe.HASH_MAX != 0 && DRAM_SEARCH(FCB, FCB->USER_REC, FCB->IDX_REC, 0, 0) == 1;
}

}  // namespace

int16_t DRAM_DELETE(DramFcb* FCB, int16_t) {
    if (FCB->DRAM_STATUS == 0 || FCB->DAT_KEYTYPE != 0 || refuse_change(FCB)) return -1;
    if (begin_change(FCB) != 0) return -1;
    FCB->no_deleted_space = 0;
    int16_t result = -1;
    if (find_by_name(FCB)) {
        if (FCB->USER_REC[USER_BANNED] != 0) {
            result = 1;
        } else {
            FCB->USER_REC[USER_DELETED] = 1;
            FCB->IDX_REC->HASH_DEL_FLG = 1;
            // The record is marked on the disk before its entry: a deleted entry over
            // a live record would give the record to the next add.
            if (write_record_at(FCB, FCB->DATFPOS, FCB->USER_REC) && dos_commit(FCB->DAT_HANDLE) == 0 &&
                write_entry(FCB->IDX_HANDLE, FCB->IDXFPOS, FCB->IDX_REC)) {
                result = 0;
            } else {
                FCB->refusal = dram_refusal_not_written;
            }
        }
    }
    end_record_operation(FCB);
    return result;
}

int16_t DRAM_UNDELETE(DramFcb* FCB, int16_t) {
    if (FCB->DRAM_STATUS == 0 || FCB->DAT_KEYTYPE != 0 || refuse_change(FCB)) return -1;
    if (begin_change(FCB) != 0) return -1;
    FCB->no_deleted_space = 0;
    int16_t result = -1;
    if (find_by_name(FCB)) {
        result = 0;
        // The entry goes live before the record, as the delete marks the record first:
        // ended between the two, either leaves a live entry whose record reads as
        // deleted, which the next delete or undelete finishes. A live record under a
        // deleted entry would be given to the next add that reuses a deleted record, so
        // the entry reaches the disk before the record is written.
        if (FCB->IDX_REC->HASH_DEL_FLG != 0) {
            FCB->IDX_REC->HASH_DEL_FLG = 0;
            if (!write_entry(FCB->IDX_HANDLE, FCB->IDXFPOS, FCB->IDX_REC) || dos_commit(FCB->IDX_HANDLE) != 0) {
                result = refused(FCB, dram_refusal_not_written);
            }
        }
        if (result == 0 && FCB->USER_REC[USER_DELETED] != 0) {
            FCB->USER_REC[USER_DELETED] = 0;
            if (!write_record_at(FCB, FCB->DATFPOS, FCB->USER_REC)) {
                result = refused(FCB, dram_refusal_not_written);
            }
        }
    }
    end_record_operation(FCB);
    return result;
}
