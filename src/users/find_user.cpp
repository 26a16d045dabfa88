#include "users/find_user.h"

#include "dram/dram.h"
#include "driver/error_reports.h"
#include "driver/host_paths.h"
#include "driver/run_options.h"
#include "driver/share_locks.h"
#include "platform/dos_console.h"
#include "posting/caller_message_scan.h"
#include "posting/message_record.h"
#include "support/byte_image.h"
#include "support/futil.h"
#include "dram/user_record.h"

int16_t LEVEL_MATCH = 0;
char WORK_CHAR = 0;
std::string U_RF;
std::string U_XF;
std::string U_X;
std::string U_R;

namespace {

// The data-file region that the host's own record operations lock first.
constexpr uint32_t USER_FILE_REGION = 0;
constexpr uint32_t USER_FILE_REGION_LENGTH = 512;

// The required level: the first character of PARMA, the byte 0 when it is empty.
uint8_t REQUIRED_LEVEL() { return PARMA.empty() ? 0 : static_cast<uint8_t>(PARMA[0]); }

bool LEVEL_PASSES(uint8_t level) { return REQUIRED_LEVEL() == '*' || level == REQUIRED_LEVEL(); }

enum LEVEL_CHANGE_RESULT { LEVEL_CHANGE_DONE, LEVEL_CHANGE_NOT_LOCKED, LEVEL_CHANGE_NOT_WRITTEN };

// Puts the new level into the record on disk. The host may have changed the record
// since it was read, so only the level's four bytes are written, and only when the
// level then stored still passes the test; the check and the write run under the
// data-file region lock whenever the run uses locks at all. A region held by another
// past the last attempt stops the change rather than letting it race the holder.
LEVEL_CHANGE_RESULT CHANGE_LEVEL(DRAM_FCB* UFCB) {
    uint32_t level_at = static_cast<uint32_t>(UFCB->IDX_REC->HASH_PTR) * USER_RECORD_SIZE + NF_PRIVEL;
    if (DOSSHARE && LOCK_G(UFCB->DAT_HANDLE, USER_FILE_REGION, USER_FILE_REGION_LENGTH) != 0)
        return LEVEL_CHANGE_NOT_LOCKED;
    uint8_t stored = 0;
    bool done = SEEKFILE(UFCB->DAT_HANDLE, level_at, 0) >= 0 && READFILE(UFCB->DAT_HANDLE, &stored, 1) == 1;
    if (done && LEVEL_PASSES(stored)) {
        WORK_CHAR = PARMAN[0];
        PUT_U32(UFCB->USER_REC + NF_PRIVEL, static_cast<uint8_t>(WORK_CHAR));
        done = SEEKFILE(UFCB->DAT_HANDLE, level_at, 0) >= 0 &&
               WRITEFILE(UFCB->DAT_HANDLE, UFCB->USER_REC + NF_PRIVEL, 4) == 4;
    } else if (done) {
        LEVEL_MATCH = 0;
        WORK_CHAR = static_cast<char>(stored);
    }
    if (DOSSHARE) UNLOCK_G(UFCB->DAT_HANDLE, USER_FILE_REGION, USER_FILE_REGION_LENGTH);
    return done ? LEVEL_CHANGE_DONE : LEVEL_CHANGE_NOT_WRITTEN;
}

// Opens the user file pair in LANPATH and reads the record of TOTNAME; a pair that
// cannot be opened or a name it does not hold ends the run.
DRAM_BLOCK READ_ADDRESSEE(const std::string& data_file) {
    DRAM_BLOCK UFCB(ALLOCATE_FCB());
    if (!UFCB) {
        PRINT_ERRORS(1, data_file);
        END_RUN(99);
    }
    UFCB->DAT_RECSIZE = USER_RECORD_SIZE;
    UFCB->DAT_KEYPOS = USER_NAME;
    UFCB->DAT_KEYTYPE = 0;
    std::string dram_path = LANPATH.substr(0, sizeof UFCB->DRAM_PATH - 1);
    FARSTRCPY(UFCB->DRAM_PATH, dram_path.c_str());
    FARSTRCPY(UFCB->DRAM_FNAME, "_USER");
    if (DRAM(DRAM_CODE_OPEN, UFCB.get()) != 0) {
        PRINT_ERRORS(1, data_file);
        END_RUN(99);
    }
    std::string key = TOTNAME.substr(0, sizeof UFCB->STRING_KEY - 1);
    FARSTRCPY(UFCB->STRING_KEY, key.c_str());
    if (DRAM(DRAM_CODE_READ, UFCB.get()) != 0) {
        PRINT_ERRORS(4, TOTNAME);
        END_RUN(99);
    }
    return UFCB;
}

}  // namespace

void FIND_USER(int16_t DIRECT) {
    (void)DIRECT;
    if (TOTNAME.compare(0, 2, MSG2_ALL) == 0) return;

    std::string data_file = LANPATH + "_USER.CTL";
    DRAM_BLOCK UFCB = READ_ADDRESSEE(data_file);
    const uint8_t* UP = UFCB->USER_REC;
    U_RF = std::to_string(GET_U16(UP + USER_TOTAL_UPLOAD_FILES));
    U_XF = std::to_string(GET_U16(UP + USER_TOTAL_DNLOAD_FILES));
    U_X = std::to_string(GET_U32(UP + USER_TOTAL_DNLOAD_K));
    U_R = std::to_string(GET_U32(UP + USER_TOTAL_UPLOAD_K));

    if (GOT_SLASH_U) {
        WORK_CHAR = static_cast<char>(REQUIRED_LEVEL());
        if (LEVEL_PASSES(UP[NF_PRIVEL])) {
            LEVEL_MATCH = 1;
            // A level that is not written must not be told as changed.
            if ((GOT_SLASH_M == 0 || LEFT_MESSAGE == 1) && PARMAN.size() == 1) {
                LEVEL_CHANGE_RESULT change = CHANGE_LEVEL(UFCB.get());
                if (change == LEVEL_CHANGE_NOT_LOCKED) PRINT_ERRORS(5, data_file);
                if (change == LEVEL_CHANGE_NOT_WRITTEN) PRINT_ERROR_LINE(WRITE_FAILED_TEXT, data_file);
                if (change != LEVEL_CHANGE_DONE) END_RUN(99);
            }
        } else {
            LEVEL_MATCH = 0;
            WORK_CHAR = static_cast<char>(UP[NF_PRIVEL]);
        }
    }
}
