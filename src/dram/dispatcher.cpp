// The record manager's entry point: every operation is taken from one table by its
// code and called with the block and the argument the table gives with it.
#include <cstdlib>

#include "dram/dram_internal.h"

namespace {

using DRAMFUNC = int16_t (*)(DRAM_FCB* FCB, int16_t ARG);
constexpr int DRAM_FUNCTIONS = 10;

const DRAMFUNC DFUNC[DRAM_FUNCTIONS] = {
    DRAM_CREATE, DRAM_OPEN, DRAM_CLOSE, DRAM_ADD,    DRAM_READ,
    RE_ORG,      DRAM_ADD,  DRAM_READ,  DRAM_DELETE, DRAM_UNDELETE,
};
// APPEND for the two adds, HASH_READ for the two reads; the others ignore theirs.
const int8_t DRAMCODE[DRAM_FUNCTIONS] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0};

}  // namespace

int16_t DRAM(int16_t FUNC, DRAM_FCB* FCB) {
    if (FUNC < 0 || FUNC >= DRAM_FUNCTIONS || FCB == nullptr) return -1;
    FCB->REFUSAL = DRAM_REFUSAL_NONE;
    return DFUNC[FUNC](FCB, DRAMCODE[FUNC]);
}

DRAM_FCB* ALLOCATE_FCB() {
    auto* fcb = static_cast<DRAM_FCB*>(std::calloc(1, sizeof(DRAM_FCB)));
    if (fcb == nullptr) return nullptr;
    fcb->USER_REC = static_cast<uint8_t*>(std::malloc(USER_RECORD_SIZE));
    fcb->USER_MSG_REC = static_cast<uint8_t*>(std::malloc(USER_MSG_RECORD_SIZE));
    fcb->IDX_REC = static_cast<IDX_RECORD*>(std::malloc(sizeof(IDX_RECORD)));
    if (fcb->USER_REC == nullptr || fcb->USER_MSG_REC == nullptr || fcb->IDX_REC == nullptr) {
        RELEASE_FCB(fcb);
        return nullptr;
    }
    return fcb;
}

void RELEASE_FCB(DRAM_FCB* FCB) {
    if (FCB == nullptr) return;
    std::free(FCB->IDX_REC);
    std::free(FCB->USER_MSG_REC);
    std::free(FCB->USER_REC);
    std::free(FCB);
}

void DRAM_BLOCK_CLOSER::operator()(DRAM_FCB* FCB) const {
    if (FCB->DRAM_STATUS != 0) DRAM(DRAM_CODE_CLOSE, FCB);
    RELEASE_FCB(FCB);
}
