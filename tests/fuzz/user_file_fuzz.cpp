// The record manager on a fuzzed pair: the input's parts are _USER.CTL, _USER.IDX and
// operation bytes, each of which reads, adds, deletes, undeletes or reorganises one
// of a few names (or closes and opens the pair again), with the region locks that a
// live host's programs take; memotool users check then checks what they left.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/user_block.h"
#include "dram/dram.h"
#include "dram/dram_internal.h"
#include "fuzz/fuzz_support.h"
#include "memotool/command_families.h"

namespace {

const char PAIR[] = "C:\\PAIR";

// Names of the demo's user file, names it lacks, one in lower case, the empty name
// and one as long as a key can be.
const std::string NAMES[] = {"SYSOP",   "SAM SAMPLE", "JANE DOE", "MAX MUSTER",
                             "NEW ONE", "jane doe",   "",         std::string(79, 'K')};
constexpr size_t NAME_COUNT = std::size(NAMES);
// Enough operations to reach the growth of a small index, few enough to keep a run short.
constexpr size_t MOST_OPERATIONS = 32;

// The new record of an add: the name as the key (cut to its field), the deleted and
// banned marks from the operation byte.
void prepare_record(DRAM_FCB* fcb, const std::string& name, uint8_t op) {
    std::memset(fcb->USER_REC, 0, USER_RECORD_SIZE);
    std::memcpy(fcb->USER_REC + USER_NAME, name.data(), std::min<size_t>(name.size(), USER_NAME_SIZE - 1));
    fcb->USER_REC[USER_DELETED] = op >> 7;
    fcb->USER_REC[USER_BANNED] = (op >> 6) & 1;
}

// One operation: the low three bits pick it, the next three the name.
void run_operation(DRAM_FCB* fcb, uint8_t op) {
    const std::string& name = NAMES[(op >> 3) % NAME_COUNT];
    std::snprintf(fcb->STRING_KEY, sizeof fcb->STRING_KEY, "%s", name.c_str());
    switch (op % 8) {
        case 0: DRAM(DRAM_CODE_READ, fcb); break;
        case 1:
            fcb->HASH_KEY = CRC_CALC(fcb);
            fcb->BINARY_KEY = op >> 3;
            DRAM(DRAM_CODE_READ_BY_HASH, fcb);
            break;
        case 2:
        case 3:
            prepare_record(fcb, name, op);
            DRAM(op % 8 == 2 ? DRAM_CODE_ADD : DRAM_CODE_ADD_APPEND, fcb);
            break;
        case 4: DRAM(DRAM_CODE_DELETE, fcb); break;
        case 5: DRAM(DRAM_CODE_UNDELETE, fcb); break;
        case 6: DRAM(DRAM_CODE_REORG, fcb); break;
        default:
            DRAM(DRAM_CODE_CLOSE, fcb);
            DRAM(DRAM_CODE_OPEN, fcb);
            break;
    }
}

// A block on the pair as the host's programs describe the user file.
DRAM_BLOCK user_file_block() {
    DRAM_BLOCK block = USER_FILE_BLOCK(PAIR);
    block->RECORD_LOCKING = 1;
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchDrive drive;
    const std::vector<std::string> parts = input_parts(data, size, 3);
    drive.renew("PAIR");
    write_file(drive.host("PAIR/_USER.CTL"), parts[0]);
    write_file(drive.host("PAIR/_USER.IDX"), parts[1]);
    {
        DRAM_BLOCK block = user_file_block();
        if (DRAM(DRAM_CODE_OPEN, block.get()) != 0) return 0;
        const std::string& ops = parts[2];
        for (size_t i = 0; i < ops.size() && i < MOST_OPERATIONS; ++i)
            run_operation(block.get(), static_cast<uint8_t>(ops[i]));
    }
    run_quietly([] { RUN_MEMOTOOL({"users", "check", PAIR}); });
    return 0;
}
