// The record manager's entry point: every operation is taken from one table by its
// code and called with the block and the argument the table gives with it.
#include <cstdlib>

#include "dram/dram_internal.h"
#include "platform/dos_mapping.h"
#include "platform/dos_name_watch.h"
#include "platform/dos_write_watch.h"

namespace {

using DRAMFUNC = int16_t (*)(DramFcb* FCB, int16_t arg);
constexpr int dram_functions = 10;

const DRAMFUNC DFUNC[dram_functions] = {
    DRAM_CREATE, DRAM_OPEN, DRAM_CLOSE, DRAM_ADD,    DRAM_READ,
    RE_ORG,      DRAM_ADD,  DRAM_READ,  DRAM_DELETE, DRAM_UNDELETE,
};
// APPEND for the two adds, HASH_READ for the two reads; the others ignore theirs.
const int8_t DRAMCODE[dram_functions] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0};

}  // namespace

int16_t DRAM(int16_t FUNC, DramFcb* FCB) {
    if (FUNC < 0 || FUNC >= dram_functions || FCB == nullptr) return -1;
    FCB->refusal = dram_refusal_none;
    return DFUNC[FUNC](FCB, DRAMCODE[FUNC]);
}

DramFcb* ALLOCATE_FCB() {
    auto* fcb = static_cast<DramFcb*>(std::calloc(1, sizeof(DramFcb)));
    if (fcb == nullptr) return nullptr;
    fcb->USER_REC = static_cast<uint8_t*>(std::malloc(user_record_size));
    fcb->USER_MSG_REC = static_cast<uint8_t*>(std::malloc(user_msg_record_size));
    fcb->IDX_REC = static_cast<IDX_RECORD*>(std::malloc(sizeof(IDX_RECORD)));
    if (fcb->USER_REC == nullptr || fcb->USER_MSG_REC == nullptr || fcb->IDX_REC == nullptr) {
        RELEASE_FCB(fcb);
        return nullptr;
    }
    return fcb;
}

void RELEASE_FCB(DramFcb* FCB) {
    if (FCB == nullptr) return;
    delete FCB->index_map;
    delete FCB->index_name;
    delete FCB->index_writes;
    std::free(FCB->scan_block);
    std::free(FCB->IDX_REC);
    std::free(FCB->USER_MSG_REC);
    std::free(FCB->USER_REC);
    std::free(FCB);
}

void DramBlockCloser::operator()(DramFcb* FCB) const {
    if (FCB->DRAM_STATUS != 0) DRAM(dram_code_close, FCB);
    RELEASE_FCB(FCB);
}
