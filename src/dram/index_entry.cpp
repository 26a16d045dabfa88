// Index entries as 6-byte images: flag, flag, hash, record number.
#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "platform/dos_mapping.h"
#include "platform/dos_name_watch.h"
#include "platform/dos_write_watch.h"
#include "support/byte_image.h"

void idx_from_bytes(IDX_RECORD* entry, const uint8_t* bytes) {
    entry->HASH_DEL_FLG = bytes[0];
    entry->HASH_RE_USED = bytes[1];
    entry->HASH_CODE = get_u16(bytes + 2);
    entry->HASH_PTR = get_u16(bytes + 4);
}

void idx_to_bytes(const IDX_RECORD* entry, uint8_t* bytes) {
    bytes[0] = entry->HASH_DEL_FLG;
    bytes[1] = entry->HASH_RE_USED;
    put_u16(bytes + 2, entry->HASH_CODE);
    put_u16(bytes + 4, entry->HASH_PTR);
}

uint16_t index_slots(int HANDLE) { return slots_in(dos_file_length(HANDLE)); }

// Replaces the handle without closing the old one, which the rebuild and the growth do before they
// call. What was kept for the old index (map, name watch, write watch) is dropped first, so that
// no entry is served from the table it held. A negative HANDLE leaves 0 slots, and DRAM_READ then
// finds nothing.
void set_index_handle(DramFcb* FCB, int HANDLE) {
    if (FCB->index_map != nullptr) FCB->index_map->release();
    FCB->index_map_current = 0;
    if (FCB->index_name != nullptr) FCB->index_name->release();
    if (FCB->index_writes != nullptr) FCB->index_writes->unwatch();
    FCB->index_watch_refused = 0;
    FCB->no_deleted_space = 0;
    FCB->IDX_HANDLE = HANDLE;
    FCB->idx_slots = HANDLE >= 0 ? index_slots(HANDLE) : 0;
}

// Reads the slots without the header entry. The buffer is not cleared, so after a short read its
// tail is undefined: callers compare the result with slots times the entry size before they use
// it.
long read_slots(int HANDLE, uint16_t slots, std::unique_ptr<uint8_t[]>* table) {
    long length = static_cast<long>(slots) * idx_record_size;
    *table = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(length));
    return read_table_at(HANDLE, slot_offset(0), table->get(), length);
}

int16_t read_index_entry(const DramFcb* FCB, uint32_t OFFSET, IDX_RECORD* entry) {
    int64_t length = 0;
    const uint8_t* bytes = FCB->index_map_current != 0 ? FCB->index_map->kept(&length) : nullptr;
    if (bytes == nullptr) return read_entry(FCB->IDX_HANDLE, OFFSET, entry);
    // The kept bytes answer as a file read would: with 20 bytes kept, offset 18 returns 2 and
    // offset 24 returns 0, and ENTRY stays untouched in both cases.
    if (OFFSET >= length) return 0;
    if (length - OFFSET < idx_record_size) return static_cast<int16_t>(length - OFFSET);
    idx_from_bytes(entry, bytes + OFFSET);
    return idx_record_size;
}

int16_t read_entry(int HANDLE, uint32_t OFFSET, IDX_RECORD* entry) {
    uint8_t bytes[idx_record_size];
    int16_t got = static_cast<int16_t>(read_at(HANDLE, OFFSET, bytes, idx_record_size));
    if (got == idx_record_size) idx_from_bytes(entry, bytes);
    return got;
}

bool write_entry(int HANDLE, uint32_t OFFSET, const IDX_RECORD* entry) {
    uint8_t bytes[idx_record_size];
    idx_to_bytes(entry, bytes);
    return write_at(HANDLE, OFFSET, bytes, idx_record_size) == idx_record_size;
}
