#include "users/find_user.h"

#include <cstdio>

#include "dram/dram.h"
#include "dram/user_record.h"
#include "host/error_reports.h"
#include "host/message_record.h"
#include "run/run_end.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// The level is the low byte of a 32-bit field, written whole.
constexpr int16_t LEVEL_FIELD_SIZE = 4;

const char AL_W1[] = "Access level in _USER.CTL is";
const char AL_W2[] = "you specified";
const char AL_W3[] = "  No message sent.";

// The required level: the first character of PARMA, the byte 0 when it is empty.
uint8_t REQUIRED_LEVEL(const RUN_OPTIONS& o) { return o.PARMA.empty() ? 0 : static_cast<uint8_t>(o.PARMA[0]); }

bool LEVEL_PASSES(const RUN_OPTIONS& o, uint8_t level) {
    return REQUIRED_LEVEL(o) == '*' || level == REQUIRED_LEVEL(o);
}

// Whether this look-up changes the level when the test passes: /U with a new level
// of one character, at the step that may change it (in the /M mode only the scan's
// look-up, once it found the caller's message, is such a step).
bool LEVEL_CHANGE_DUE(const RUN_OPTIONS& o, LEVEL_STEP step) {
    return o.GOT_SLASH_U != 0 && step == LEVEL_STEP::TEST_AND_CHANGE && o.PARMAN.size() == 1;
}

enum LEVEL_CHANGE_RESULT { LEVEL_CHANGE_DONE, LEVEL_CHANGE_NOT_LOCKED, LEVEL_CHANGE_NOT_WRITTEN };

// Puts the new level into the record on disk. The host may have changed the record
// since it was read, so only the level's four bytes are written, and only when the
// level then stored still passes the test; the check and the write run under the
// data-file region lock whenever the run uses locks at all. A region held by another
// past the last attempt stops the change rather than letting it race the holder.
LEVEL_CHANGE_RESULT CHANGE_LEVEL(RUN_CONTEXT& run, DRAM_FCB* UFCB) {
    uint32_t level_at = static_cast<uint32_t>(UFCB->IDX_REC->HASH_PTR) * USER_RECORD_SIZE + NF_PRIVEL;
    if (run.DOSSHARE && LOCK_G(UFCB->DAT_HANDLE, USER_FILE_REGION, USER_FILE_REGION_LENGTH) != 0)
        return LEVEL_CHANGE_NOT_LOCKED;
    uint8_t before[LEVEL_FIELD_SIZE] = {};
    bool done = SEEKFILE(UFCB->DAT_HANDLE, level_at, 0) >= 0 &&
                READFILE(UFCB->DAT_HANDLE, before, LEVEL_FIELD_SIZE) == LEVEL_FIELD_SIZE;
    const uint8_t stored = before[0];
    if (done && LEVEL_PASSES(run.options, stored)) {
        run.lookup.WORK_CHAR = run.options.PARMAN[0];
        PUT_U32(UFCB->USER_REC + NF_PRIVEL, static_cast<uint8_t>(run.lookup.WORK_CHAR));
        // A write cut short puts the field back, so that the file is as the error
        // line says.
        done = REWRITE_IN_PLACE(UFCB->DAT_HANDLE, level_at, UFCB->USER_REC + NF_PRIVEL, before, LEVEL_FIELD_SIZE);
    } else if (done) {
        run.lookup.LEVEL_MATCH = 0;
        run.lookup.WORK_CHAR = static_cast<char>(stored);
    }
    if (run.DOSSHARE) UNLOCK_G(UFCB->DAT_HANDLE, USER_FILE_REGION, USER_FILE_REGION_LENGTH);
    return done ? LEVEL_CHANGE_DONE : LEVEL_CHANGE_NOT_WRITTEN;
}

// Opens the user file pair in LANPATH; a pair that cannot be opened ends the run. A
// pair opened for look-ups that will not change the level is also read when it
// cannot be had for writing. The error names the file of the pair that could not
// be opened.
DRAM_BLOCK OPEN_USER_FILE(const RUN_CONTEXT& run, const std::string& data_file, bool for_change) {
    DRAM_BLOCK UFCB(ALLOCATE_FCB());
    if (!UFCB) {
        PRINT_ERRORS(1, data_file);
        END_RUN(99);
    }
    UFCB->DAT_RECSIZE = USER_RECORD_SIZE;
    UFCB->DAT_KEYPOS = USER_NAME;
    UFCB->DAT_KEYTYPE = 0;
    std::string dram_path = run.paths.LANPATH.substr(0, sizeof UFCB->DRAM_PATH - 1);
    FARSTRCPY(UFCB->DRAM_PATH, dram_path.c_str());
    FARSTRCPY(UFCB->DRAM_FNAME, "_USER");
    UFCB->OPEN_FOR_READING = for_change ? 0 : 1;
    if (DRAM(DRAM_CODE_OPEN, UFCB.get()) != 0) {
        bool index_failed = UFCB->REFUSAL == DRAM_REFUSAL_INDEX_NOT_OPENED;
        PRINT_ERRORS(1, index_failed ? run.paths.LANPATH + "_USER.IDX" : data_file);
        END_RUN(99);
    }
    return UFCB;
}

// The pair for look-ups that do not change the level, opened at the first and kept
// open for the rest of the run (the record manager follows a rebuilt index itself).
DRAM_FCB* USER_FILE_FOR_READING(RUN_CONTEXT& run, const std::string& data_file) {
    if (!run.USER_FILE) run.USER_FILE = OPEN_USER_FILE(run, data_file, false);
    return run.USER_FILE.get();
}

// Reads the record of TOTNAME into the block; a name the pair does not hold ends the run.
void READ_ADDRESSEE(const RUN_CONTEXT& run, DRAM_FCB* UFCB) {
    std::string key = run.caller.TOTNAME.substr(0, sizeof UFCB->STRING_KEY - 1);
    FARSTRCPY(UFCB->STRING_KEY, key.c_str());
    if (DRAM(DRAM_CODE_READ, UFCB) != 0) {
        PRINT_ERRORS(4, run.caller.TOTNAME);
        END_RUN(99);
    }
}

// With /U: the level test, and the change where the run asks for one. A level that
// is not written must not be told as changed, so a failed change ends the run.
void TEST_AND_CHANGE_LEVEL(RUN_CONTEXT& run, DRAM_FCB* UFCB, const std::string& data_file, bool change_due) {
    const RUN_OPTIONS& o = run.options;
    const uint8_t stored = UFCB->USER_REC[NF_PRIVEL];
    run.lookup.WORK_CHAR = static_cast<char>(REQUIRED_LEVEL(o));
    if (!LEVEL_PASSES(o, stored)) {
        run.lookup.LEVEL_MATCH = 0;
        run.lookup.WORK_CHAR = static_cast<char>(stored);
        return;
    }
    run.lookup.LEVEL_MATCH = 1;
    if (!change_due) return;
    LEVEL_CHANGE_RESULT change = CHANGE_LEVEL(run, UFCB);
    if (change == LEVEL_CHANGE_NOT_LOCKED) PRINT_ERRORS(5, data_file);
    if (change == LEVEL_CHANGE_NOT_WRITTEN) PRINT_ERROR_LINE(WRITE_FAILED_TEXT, data_file);
    if (change != LEVEL_CHANGE_DONE) END_RUN(99);
}

}  // namespace

void FIND_USER(RUN_CONTEXT& run, LEVEL_STEP step) {
    if (run.caller.TOTNAME.compare(0, 2, MSG2_ALL) == 0) return;

    const std::string data_file = run.paths.LANPATH + "_USER.CTL";
    const bool change_due = LEVEL_CHANGE_DUE(run.options, step);
    DRAM_BLOCK for_change;
    if (change_due) for_change = OPEN_USER_FILE(run, data_file, true);
    DRAM_FCB* UFCB = for_change ? for_change.get() : USER_FILE_FOR_READING(run, data_file);
    READ_ADDRESSEE(run, UFCB);
    const uint8_t* UP = UFCB->USER_REC;
    run.lookup.U_RF = std::to_string(GET_U16(UP + USER_TOTAL_UPLOAD_FILES));
    run.lookup.U_XF = std::to_string(GET_U16(UP + USER_TOTAL_DNLOAD_FILES));
    run.lookup.U_X = std::to_string(GET_U32(UP + USER_TOTAL_DNLOAD_K));
    run.lookup.U_R = std::to_string(GET_U32(UP + USER_TOTAL_UPLOAD_K));
    if (run.options.GOT_SLASH_U) TEST_AND_CHANGE_LEVEL(run, UFCB, data_file, change_due);
}

void CHECK_CALLER_LEVEL(const RUN_OPTIONS& options, const LOOKUP_RESULT& lookup) {
    if (lookup.LEVEL_MATCH != 0) return;
    if (options.PARMM.empty()) {
        std::printf("%s %s %c, %s %s.%s  \n", "MEMOCAST:", AL_W1, lookup.WORK_CHAR, AL_W2,
                    options.PARMA.c_str(), AL_W3);
        END_RUN(3);
    }
    std::printf("%s %s %c, %s %s \n", "MEMOCAST:", AL_W1, lookup.WORK_CHAR, AL_W2, options.PARMA.c_str());
    END_RUN(99);
}
