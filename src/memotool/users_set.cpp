// memotool users set: the named fields of a live record changed in place. The record
// is looked up, then read again and written back whole under the data-file region
// that the host's record operations lock first, so that only the given fields change
// and every other byte stays as the host left it. The index holds no field that set
// changes (its entries keep the name's hash and the record number; the read by hash
// compares the caller number in the record), so it is not touched.
#include <cstring>

#include "memotool/command_status.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"

namespace {

// Under the region: the record read again, checked to be the one looked up (another
// program may have deleted it or given its place to another name since), changed and
// written. An empty text, or why nothing was written.
std::string CHANGE_FIELDS(DRAM_FCB* fcb, const NEW_USER& user, const std::string& shown) {
    const uint32_t offset = static_cast<uint32_t>(fcb->IDX_REC->HASH_PTR) * USER_RECORD_SIZE;
    uint8_t before[USER_RECORD_SIZE];
    if (!READ_USER_RECORD(fcb, fcb->IDX_REC->HASH_PTR, before)) return "cannot read the record of " + shown;
    if (before[USER_DELETED] != 0 ||
        std::memcmp(before + USER_NAME, fcb->USER_REC + USER_NAME, USER_NAME_SIZE) != 0) {
        return "the record of " + shown + " was changed by another program; try again";
    }
    uint8_t after[USER_RECORD_SIZE];
    std::memcpy(after, before, USER_RECORD_SIZE);
    for (const USER_FIELD_SPAN& span : user.GIVEN)
        std::memcpy(after + span.OFFSET, user.RECORD + span.OFFSET, static_cast<size_t>(span.SIZE));
    if (!REWRITE_IN_PLACE(fcb->DAT_HANDLE, offset, after, before, USER_RECORD_SIZE))
        return "cannot write the record of " + shown;
    return "";
}

}  // namespace

int SET(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    const std::string shown = SHOWN_TEXT(args.TOOL, name);
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    int16_t found = DRAM(DRAM_CODE_READ, fcb);
    if (found < 0) return NOT_FOUND(fcb, "no record named " + shown);
    if (found > 0) return FAIL(shown + " is deleted (record " + std::to_string(fcb->IDX_REC->HASH_PTR) +
                               "); users undelete restores it");
    if (LOCK_DAT(fcb, USER_FILE_REGION, USER_FILE_REGION_LENGTH) != 0) {
        UNLOCK_DAT(fcb);
        return FAIL(LOCKED_PAIR(fcb));
    }
    std::string why = CHANGE_FIELDS(fcb, args.USER, shown);
    UNLOCK_DAT(fcb);
    if (!why.empty()) return FAIL(why);
    std::printf("changed %s (record %u)\n", shown.c_str(), fcb->IDX_REC->HASH_PTR);
    return DONE;
}
