// The frame of every record operation: the data-file region first, then the index
// header region, released in the opposite order. Between the two the index handle
// is checked against the file the index name now refers to: another process that
// rebuilt the index (under the data-file region) has replaced that file.
#include "dram/dram_internal.h"
#include "dram/pair_check.h"
#include "dram/region_locks.h"
#include "platform/dos_file.h"
#include "platform/dos_name_watch.h"
#include "platform/dos_write_watch.h"

int16_t refresh_index_handle(DramFcb* FCB) {
    if (FCB->IDX_HANDLE >= 0) {
        // An index that no one has written, renamed or removed since this block last
        // looked is still the file its name names. Anything told also ends what the
        // add remembers of the index.
        DosWriteWatch* writes = FCB->index_writes;
        if (writes != nullptr && writes->quiet()) return 0;
        FCB->no_deleted_space = 0;
        FCB->index_map_current = 0;
        if (FCB->index_name == nullptr) FCB->index_name = new DosNameWatch;
        if (FCB->index_name->names_file(FCB->IDX_HANDLE, FCB->IDX_FILE)) {
            if (writes != nullptr) writes->looked();
            return 0;
        }
        dos_close(FCB->IDX_HANDLE);
    }
    set_index_handle(FCB, open_pair_file(FCB, FCB->IDX_FILE, &FCB->idx_read_only));
    return FCB->IDX_HANDLE >= 0 ? 0 : refused(FCB, dram_refusal_index_not_opened);
}

int16_t begin_record_operation(DramFcb* FCB) {
    const LockedRange region = data_region(FCB);
    if (LOCK_DAT(FCB, region.offset, region.length) != 0) {
        UNLOCK_DAT(FCB);
        return refused(FCB, dram_refusal_not_locked);
    }
    if (refresh_index_handle(FCB) != 0) {
        end_record_operation(FCB);
        return -1;
    }
    if (LOCK_IDX(FCB, index_header_region.offset, index_header_region.length) != 0) {
        end_record_operation(FCB);
        return refused(FCB, dram_refusal_not_locked);
    }
    return 0;
}

int16_t begin_change(DramFcb* FCB, int64_t* data_length, int64_t* index_length) {
    if (begin_record_operation(FCB) != 0) return -1;
    if (pair_damage(FCB, data_length, index_length).empty()) return 0;
    end_record_operation(FCB);
    return refused(FCB, dram_refusal_damaged);
}

void end_record_operation(DramFcb* FCB) {
    UNLOCK_IDX(FCB);
    UNLOCK_DAT(FCB);
}

bool write_record_at(DramFcb* FCB, uint32_t OFFSET, const uint8_t* record) {
    return write_at(FCB->DAT_HANDLE, OFFSET, record, FCB->DAT_RECSIZE) == FCB->DAT_RECSIZE;
}

int16_t refused(DramFcb* FCB, DramRefusal why) {
    FCB->refusal = why;
    return -1;
}
