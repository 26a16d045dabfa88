// The record manager on a fuzzed pair: the input's parts are _USER.CTL, _USER.IDX and
// operation bytes, each of which reads, adds, deletes, undeletes or reorganises one
// of a few names (or closes and opens the pair again), with the region locks that a
// live host's programs take. A pair that the checker finds sound must stay sound
// through every operation, and memotool users check must then find it so too: the
// target aborts when either fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/user_block.h"
#include "dram/dram.h"
#include "dram/dram_internal.h"
#include "dram/pair_check.h"
#include "fuzz/fuzz_support.h"
#include "memotool/command_families.h"

namespace {

const char pair[] = "C:\\PAIR";

// Names of the demo's user file, names it lacks, one in lower case, the empty name
// and one as long as a key can be.
const std::string names[] = {"SYSOP",   "SAM SAMPLE", "JANE DOE", "MAX MUSTER",
                             "NEW ONE", "jane doe",   "",         std::string(79, 'K')};
constexpr size_t name_count = std::size(names);
// Enough operations to reach the growth of a small index, few enough to keep a run short.
constexpr size_t most_operations = 32;

// The new record of an add: the name cut to its field, which is then the key too (as
// every program that adds keys the record by the name it holds), the deleted and
// banned marks from the operation byte.
void prepare_record(DramFcb* fcb, const std::string& name, uint8_t op) {
    const std::string held = name.substr(0, user_name_size - 1);
    std::snprintf(fcb->STRING_KEY, sizeof fcb->STRING_KEY, "%s", held.c_str());
    std::memset(fcb->USER_REC, 0, user_record_size);
    std::memcpy(fcb->USER_REC + USER_NAME, held.data(), held.size());
    fcb->USER_REC[USER_DELETED] = op >> 7;
    fcb->USER_REC[USER_BANNED] = (op >> 6) & 1;
}

// One operation: the low three bits pick it, the next three the name.
void run_operation(DramFcb* fcb, uint8_t op) {
    const std::string& name = names[(op >> 3) % name_count];
    std::snprintf(fcb->STRING_KEY, sizeof fcb->STRING_KEY, "%s", name.c_str());
    switch (op % 8) {
        case 0: DRAM(dram_code_read, fcb); break;
        case 1:
            fcb->HASH_KEY = CRC_CALC(fcb);
            fcb->BINARY_KEY = op >> 3;
            DRAM(dram_code_read_by_hash, fcb);
            break;
        case 2:
        case 3:
            prepare_record(fcb, name, op);
            DRAM(op % 8 == 2 ? dram_code_add : dram_code_add_append, fcb);
            break;
        case 4: DRAM(dram_code_delete, fcb); break;
        case 5: DRAM(dram_code_undelete, fcb); break;
        case 6: DRAM(dram_code_reorg, fcb); break;
        default:
            DRAM(dram_code_close, fcb);
            DRAM(dram_code_open, fcb);
            break;
    }
}

// A block on the pair as the host's programs describe the user file.
DramBlock pair_block() {
    DramBlock block = user_file_block(pair);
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
    bool sound = false;
    {
        DramBlock block = pair_block();
        if (DRAM(dram_code_open, block.get()) != 0) return 0;
        sound = check_pair(block.get()).problems.empty();
        const std::string& ops = parts[2];
        for (size_t i = 0; i < ops.size() && i < most_operations; ++i) {
            run_operation(block.get(), static_cast<uint8_t>(ops[i]));
            const bool now_sound = check_pair(block.get()).problems.empty();
            if (sound && !now_sound) std::abort();
            sound = now_sound;
        }
    }
    int status = -1;
    run_quietly([&status] { status = run_memotool({"users", "check", pair}); });
    if (sound && status != 0) std::abort();
    return 0;
}
