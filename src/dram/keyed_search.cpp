// The keyed search: a probe along the key's slot sequence that fetches the record of
// every entry filed under the wanted hash and compares its key; and the read built
// on it (by key, or by a stored hash and the caller number).
#include "dram/dram_internal.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

bool name_matches(DramFcb* FCB, const uint8_t* record, int record_size) {
    char name[key_buffer_size];
    key_copy(name, record, record_size, USER_NAME);
    return FARSTRCMP(name, FCB->STRING_KEY) == 0;
}

// The comparison of the read: by name or caller number in a string-keyed file, by
// caller number in a binary-keyed one. The record goes to the block's buffer.
bool read_matches(DramFcb* FCB, uint8_t* p, int16_t HASH_READ) {
    if (FCB->DAT_KEYTYPE == 0) {
        FARMEMMOVE(p, FCB->DAT_REC, FCB->DAT_RECSIZE);
        if (HASH_READ != 0) return get_u32(FCB->DAT_REC + USER_CALLER_NO) == FCB->BINARY_KEY;
        return name_matches(FCB, FCB->DAT_REC, dat_rec_size);
    }
    if (FCB->DAT_KEYTYPE == 1) {
        FARMEMMOVE(FCB->USER_MSG_REC, FCB->DAT_REC, FCB->DAT_RECSIZE);
        return get_u32(FCB->DAT_REC + USER_MSG_CALLER_NO) == FCB->BINARY_KEY;
    }
    return false;
}

}  // namespace

// A key not terminated within 79 bytes is compared over its first 79.
void key_copy(char* buffer, const uint8_t* record, int record_size, int pos) {
    int n = 0;
    if (pos >= 0) {
        while (n < key_buffer_size - 1 && pos + n < record_size && record[pos + n] != 0) {
            buffer[n] = static_cast<char>(record[pos + n]);
            ++n;
        }
    }
    buffer[n] = '\0';
    FARSTRUPR(buffer);
}

void FETCH_DAT_REC(DramFcb* FCB) {
    FCB->DATFPOS = static_cast<uint32_t>(FCB->IDX_REC->HASH_PTR) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
    read_at(FCB->DAT_HANDLE, FCB->DATFPOS, FCB->DAT_REC, FCB->DAT_RECSIZE);
}

int16_t MOV_TEST(DramFcb* FCB, uint8_t* p) {
    FARMEMMOVE(p, FCB->DAT_REC, FCB->DAT_RECSIZE);
    return name_matches(FCB, p, user_record_size) ? 1 : 0;
}

int16_t DRAM_SEARCH(DramFcb* FCB, uint8_t* p, IDX_RECORD* XP, int16_t CHK, int16_t HASH_READ) {
    START_HASH(FCB->probe);
    do {
        FCB->IDXFPOS = slot_offset(FCB->probe.HASH_VALUE);
        if (read_index_entry(FCB, FCB->IDXFPOS, XP) != idx_record_size || XP->HASH_PTR == 0) {
            FCB->probe.SEARCH = 0;
            return 0;
        }
        // Delete and undelete, like the add, pass over a re-used entry: it is only a
        // marker, and its record belongs to another entry further on, even when that
        // record holds this very key again.
        if (XP->HASH_CODE == FCB->probe.HASH_CRC && (CHK != 0 || XP->HASH_RE_USED == 0)) {
            FETCH_DAT_REC(FCB);
            bool match = CHK == 0 ? MOV_TEST(FCB, p) == 1 : read_matches(FCB, p, HASH_READ);
            if (match) return 1;
        }
        FCB->probe.SEARCH = NEXT_HASH(FCB->probe);
    } while (FCB->probe.SEARCH == 1);
    return 0;
}

int16_t DRAM_READ(DramFcb* FCB, int16_t HASH_READ) {
    if (FCB->DRAM_STATUS == 0) return -1;
    if (begin_record_operation(FCB) != 0) return -1;
    FCB->probe.HASH_MAX = FCB->idx_slots;
    FCB->probe.HASH_CRC = HASH_READ != 0 ? FCB->HASH_KEY : CRC_CALC(FCB);
    int16_t result = -1;
    if (FCB->probe.HASH_MAX != 0 && DRAM_SEARCH(FCB, FCB->USER_REC, FCB->IDX_REC, 1, HASH_READ) == 1) {
        result = FCB->DAT_REC[0];
    }
    end_record_operation(FCB);
    return result;
}
