#include "users/find_user.h"

#include <cstdio>

#include "dram/dram.h"
#include "dram/pair_check.h"
#include "dram/region_locks.h"
#include "dram/user_file.h"
#include "dram/user_record.h"
#include "host/error_reports.h"
#include "platform/dos_file.h"
#include "host/message_record.h"
#include "run/run_end.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// The level is the low byte of a 32-bit field, written whole.
constexpr int16_t level_field_size = 4;

const char AL_W1[] = "Access level in _USER.CTL is";
const char AL_W2[] = "you specified";
const char AL_W3[] = "  No message sent.";

// The required level: the first character of PARMA, the byte 0 when it is empty.
uint8_t required_level(const RunOptions& o) { return o.PARMA.empty() ? 0 : static_cast<uint8_t>(o.PARMA[0]); }

bool level_passes(const RunOptions& o, uint8_t level) {
    return required_level(o) == '*' || level == required_level(o);
}

// Whether this look-up changes the level when the test passes: /U with a new level
// of one character, at the step that may change it (in the /M mode only the scan's
// look-up, once it found the caller's message, is such a step).
bool level_change_due(const RunOptions& o, LevelStep step) {
    return o.GOT_SLASH_U != 0 && step == LevelStep::test_and_change && o.PARMAN.size() == 1;
}

enum LevelChangeResult { level_change_done, level_change_not_locked, level_change_not_written };

// Puts the new level into the record on disk. The host may have changed the record
// since it was read, so only the level's four bytes are written, and only when the
// level then stored still passes the test; the check and the write run under the
// data-file region lock whenever the run uses locks at all. A region held by another
// past the last attempt stops the change rather than letting it race the holder.
LevelChangeResult change_level(RunContext& run, DramFcb* UFCB) {
    uint32_t level_at = static_cast<uint32_t>(UFCB->IDX_REC->HASH_PTR) * user_record_size + NF_PRIVEL;
    if (run.DOSSHARE && LOCK_G(UFCB->DAT_HANDLE, user_file_region.offset, user_file_region.length) != 0)
        return level_change_not_locked;
    uint8_t before[level_field_size] = {};
    bool done = SEEKFILE(UFCB->DAT_HANDLE, level_at, 0) >= 0 &&
                READFILE(UFCB->DAT_HANDLE, before, level_field_size) == level_field_size;
    const uint8_t stored = before[0];
    if (done && level_passes(run.options, stored)) {
        run.lookup.WORK_CHAR = run.options.PARMAN[0];
        put_u32(UFCB->USER_REC + NF_PRIVEL, static_cast<uint8_t>(run.lookup.WORK_CHAR));
        // A write cut short puts the field back, so that the file is as the error
        // line says.
        done = rewrite_in_place(UFCB->DAT_HANDLE, level_at, UFCB->USER_REC + NF_PRIVEL, before, level_field_size);
        // The new level is on the disk before any message of the run is posted; one
        // that cannot be flushed is put back, as one cut short is.
        if (done && dos_commit(UFCB->DAT_HANDLE) != 0) {
            rewrite_in_place(UFCB->DAT_HANDLE, level_at, before, UFCB->USER_REC + NF_PRIVEL, level_field_size);
            done = false;
        }
    } else if (done) {
        run.lookup.LEVEL_MATCH = 0;
        run.lookup.WORK_CHAR = static_cast<char>(stored);
    }
    if (run.DOSSHARE) UNLOCK_G(UFCB->DAT_HANDLE, user_file_region.offset, user_file_region.length);
    return done ? level_change_done : level_change_not_written;
}

// The user file's data file, as error lines name it; made only when one does, as
// most look-ups name none.
std::string user_data_file(const RunContext& run) { return run.paths.LANPATH + "_USER.CTL"; }

// Opens the user file pair in LANPATH; a pair that cannot be opened ends the run. A
// pair opened for look-ups that will not change the level is also read when it
// cannot be had for writing. The error names the file of the pair that could not
// be opened.
DramBlock open_user_file(const RunContext& run, bool for_change) {
    DramBlock UFCB(ALLOCATE_FCB());
    if (!UFCB) refuse_run(1, user_data_file(run));
    describe_user_file(UFCB.get(), run.paths.LANPATH);
    UFCB->open_for_reading = for_change ? 0 : 1;
    if (DRAM(dram_code_open, UFCB.get()) != 0) {
        bool index_failed = UFCB->refusal == dram_refusal_index_not_opened;
        refuse_open(1, index_failed ? run.paths.LANPATH + "_USER.IDX" : user_data_file(run));
    }
    return UFCB;
}

// The pair for look-ups that do not change the level, opened at the first and kept
// open for the rest of the run (the record manager follows a rebuilt index itself).
DramFcb* user_file_for_reading(RunContext& run) {
    if (!run.user_file) run.user_file = open_user_file(run, false);
    return run.user_file.get();
}

// Reads the record of TOTNAME into the block; a name the pair does not hold ends the
// run, and so does a damaged pair, whose look-ups may find nothing or another's record.
void read_addressee(const RunContext& run, DramFcb* UFCB) {
    if (!pair_damage(UFCB).empty()) refuse_line(damaged_user_file_text, user_data_file(run));
    std::string key = run.caller.TOTNAME.substr(0, sizeof UFCB->STRING_KEY - 1);
    FARSTRCPY(UFCB->STRING_KEY, key.c_str());
    if (DRAM(dram_code_read, UFCB) != 0) refuse_run(4, run.caller.TOTNAME);
}

// With /U: the level test, and the change where the run asks for one. A level that
// is not written must not be told as changed, so a failed change ends the run.
void test_and_change_level(RunContext& run, DramFcb* UFCB, bool change_due) {
    const RunOptions& o = run.options;
    const uint8_t stored = UFCB->USER_REC[NF_PRIVEL];
    run.lookup.WORK_CHAR = static_cast<char>(required_level(o));
    if (!level_passes(o, stored)) {
        run.lookup.LEVEL_MATCH = 0;
        run.lookup.WORK_CHAR = static_cast<char>(stored);
        return;
    }
    run.lookup.LEVEL_MATCH = 1;
    if (!change_due) return;
    LevelChangeResult change = change_level(run, UFCB);
    if (change == level_change_not_locked) PRINT_ERRORS(5, user_data_file(run));
    if (change == level_change_not_written) print_error_line(write_failed_text, user_data_file(run));
    if (change != level_change_done) end_run(99);
}

}  // namespace

void FIND_USER(RunContext& run, LevelStep step) {
    if (run.caller.TOTNAME.compare(0, 2, MSG2_ALL) == 0) return;

    const bool change_due = level_change_due(run.options, step);
    DramBlock for_change;
    if (change_due) for_change = open_user_file(run, true);
    DramFcb* UFCB = for_change ? for_change.get() : user_file_for_reading(run);
    read_addressee(run, UFCB);
    const uint8_t* UP = UFCB->USER_REC;
    run.lookup.U_RF = std::to_string(get_u16(UP + USER_TOTAL_UPLOAD_FILES));
    run.lookup.U_XF = std::to_string(get_u16(UP + USER_TOTAL_DNLOAD_FILES));
    run.lookup.U_X = std::to_string(get_u32(UP + USER_TOTAL_DNLOAD_K));
    run.lookup.U_R = std::to_string(get_u32(UP + USER_TOTAL_UPLOAD_K));
    if (run.options.GOT_SLASH_U) test_and_change_level(run, UFCB, change_due);
}

void check_caller_level(const RunOptions& options, const LookupResult& lookup) {
    if (lookup.LEVEL_MATCH != 0) return;
    if (options.PARMM.empty()) {
        std::printf("%s %s %c, %s %s.%s  \n", "MEMOCAST:", AL_W1, lookup.WORK_CHAR, AL_W2,
                    options.PARMA.c_str(), AL_W3);
        end_run(3);
    }
    std::printf("%s %s %c, %s %s \n", "MEMOCAST:", AL_W1, lookup.WORK_CHAR, AL_W2, options.PARMA.c_str());
    end_run(99);
}
