// Index entries as 6-byte images: flag, flag, hash, record number.
#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"

void IDX_FROM_BYTES(IDX_RECORD* entry, const uint8_t* bytes) {
    entry->HASH_DEL_FLG = bytes[0];
    entry->HASH_RE_USED = bytes[1];
    entry->HASH_CODE = GET_U16(bytes + 2);
    entry->HASH_PTR = GET_U16(bytes + 4);
}

void IDX_TO_BYTES(const IDX_RECORD* entry, uint8_t* bytes) {
    bytes[0] = entry->HASH_DEL_FLG;
    bytes[1] = entry->HASH_RE_USED;
    PUT_U16(bytes + 2, entry->HASH_CODE);
    PUT_U16(bytes + 4, entry->HASH_PTR);
}

uint16_t INDEX_SLOTS(int HANDLE) { return SLOTS_IN(DOS_FILE_LENGTH(HANDLE)); }

void SET_INDEX_HANDLE(DRAM_FCB* FCB, int HANDLE) {
    FCB->IDX_HANDLE = HANDLE;
    FCB->IDX_SLOTS = HANDLE >= 0 ? INDEX_SLOTS(HANDLE) : 0;
}

long READ_SLOTS(int HANDLE, uint16_t SLOTS, std::unique_ptr<uint8_t[]>* TABLE) {
    long length = static_cast<long>(SLOTS) * IDX_RECORD_SIZE;
    *TABLE = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(length));
    if (SEEKFILE(HANDLE, SLOT_OFFSET(0), 0) != 0) return -1;
    return READ_TABLE(HANDLE, TABLE->get(), length);
}

int16_t READ_ENTRY(int HANDLE, uint32_t OFFSET, IDX_RECORD* ENTRY) {
    uint8_t bytes[IDX_RECORD_SIZE];
    if (SEEKFILE(HANDLE, OFFSET, 0) != 0) return -1;
    int16_t got = READFILE(HANDLE, bytes, IDX_RECORD_SIZE);
    if (got == IDX_RECORD_SIZE) IDX_FROM_BYTES(ENTRY, bytes);
    return got;
}

bool WRITE_ENTRY(int HANDLE, uint32_t OFFSET, const IDX_RECORD* ENTRY) {
    uint8_t bytes[IDX_RECORD_SIZE];
    IDX_TO_BYTES(ENTRY, bytes);
    if (SEEKFILE(HANDLE, OFFSET, 0) != 0) return false;
    return WRITEFILE(HANDLE, bytes, IDX_RECORD_SIZE) == IDX_RECORD_SIZE;
}
