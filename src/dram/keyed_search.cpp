// The keyed search: a probe along the key's slot sequence that fetches the record of
// every entry filed under the wanted hash and compares its key; and the read built
// on it (by key, or by a stored hash and the caller number).
#include "dram/dram_internal.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

bool NAME_MATCHES(DRAM_FCB* FCB, const uint8_t* RECORD, int RECORD_SIZE) {
    char name[KEY_BUFFER_SIZE];
    KEY_COPY(name, RECORD, RECORD_SIZE, USER_NAME);
    return FARSTRCMP(name, FCB->STRING_KEY) == 0;
}

// The comparison of the read: by name or caller number in a string-keyed file, by
// caller number in a binary-keyed one. The record goes to the block's buffer.
bool READ_MATCHES(DRAM_FCB* FCB, uint8_t* P, int16_t HASH_READ) {
    if (FCB->DAT_KEYTYPE == 0) {
        FARMEMMOVE(P, FCB->DAT_REC, FCB->DAT_RECSIZE);
        if (HASH_READ != 0) return GET_U32(FCB->DAT_REC + USER_CALLER_NO) == FCB->BINARY_KEY;
        return NAME_MATCHES(FCB, FCB->DAT_REC, DAT_REC_SIZE);
    }
    if (FCB->DAT_KEYTYPE == 1) {
        FARMEMMOVE(FCB->USER_MSG_REC, FCB->DAT_REC, FCB->DAT_RECSIZE);
        return GET_U32(FCB->DAT_REC + USER_MSG_CALLER_NO) == FCB->BINARY_KEY;
    }
    return false;
}

}  // namespace

// A key not terminated within 79 bytes is compared over its first 79.
void KEY_COPY(char* BUFFER, const uint8_t* RECORD, int RECORD_SIZE, int POS) {
    int n = 0;
    if (POS >= 0) {
        while (n < KEY_BUFFER_SIZE - 1 && POS + n < RECORD_SIZE && RECORD[POS + n] != 0) {
            BUFFER[n] = static_cast<char>(RECORD[POS + n]);
            ++n;
        }
    }
    BUFFER[n] = '\0';
    FARSTRUPR(BUFFER);
}

void FETCH_DAT_REC(DRAM_FCB* FCB) {
    FCB->DATFPOS = static_cast<uint32_t>(FCB->IDX_REC->HASH_PTR) * static_cast<uint32_t>(FCB->DAT_RECSIZE);
    SEEKFILE(FCB->DAT_HANDLE, FCB->DATFPOS, 0);
    READFILE(FCB->DAT_HANDLE, FCB->DAT_REC, FCB->DAT_RECSIZE);
}

int16_t MOV_TEST(DRAM_FCB* FCB, uint8_t* P) {
    FARMEMMOVE(P, FCB->DAT_REC, FCB->DAT_RECSIZE);
    return NAME_MATCHES(FCB, P, USER_RECORD_SIZE) ? 1 : 0;
}

int16_t DRAM_SEARCH(DRAM_FCB* FCB, uint8_t* P, IDX_RECORD* XP, int16_t CHK, int16_t HASH_READ) {
    START_HASH(FCB->PROBE);
    do {
        FCB->IDXFPOS = SLOT_OFFSET(FCB->PROBE.HASH_VALUE);
        if (READ_ENTRY(FCB->IDX_HANDLE, FCB->IDXFPOS, XP) != IDX_RECORD_SIZE || XP->HASH_PTR == 0) {
            FCB->PROBE.SEARCH = 0;
            return 0;
        }
        // Delete and undelete, like the add, pass over a re-used entry: it is only a
        // marker, and its record belongs to another entry further on, even when that
        // record holds this very key again.
        if (XP->HASH_CODE == FCB->PROBE.HASH_CRC && (CHK != 0 || XP->HASH_RE_USED == 0)) {
            FETCH_DAT_REC(FCB);
            bool match = CHK == 0 ? MOV_TEST(FCB, P) == 1 : READ_MATCHES(FCB, P, HASH_READ);
            if (match) return 1;
        }
        FCB->PROBE.SEARCH = NEXT_HASH(FCB->PROBE);
    } while (FCB->PROBE.SEARCH == 1);
    return 0;
}

int16_t DRAM_READ(DRAM_FCB* FCB, int16_t HASH_READ) {
    if (FCB->DRAM_STATUS == 0) return -1;
    if (BEGIN_RECORD_OPERATION(FCB) != 0) return -1;
    FCB->PROBE.HASH_MAX = FCB->IDX_SLOTS;
    FCB->PROBE.HASH_CRC = HASH_READ != 0 ? FCB->HASH_KEY : CRC_CALC(FCB);
    int16_t result = -1;
    if (FCB->PROBE.HASH_MAX != 0 && DRAM_SEARCH(FCB, FCB->USER_REC, FCB->IDX_REC, 1, HASH_READ) == 1) {
        result = FCB->DAT_REC[0];
    }
    END_RECORD_OPERATION(FCB);
    return result;
}
