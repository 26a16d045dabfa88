// memotool users set: the named fields of a live record changed in place. The record
// is looked up, then read again and written back whole under the data-file region
// that the host's record operations lock first, so that only the given fields change
// and every other byte stays as the host left it. The index holds no field that set
// changes (its entries keep the name's hash and the record number; the read by hash
// compares the caller number in the record), so it is not touched.
#include <cstring>

#include "host/lock_map.h"
#include "memotool/command_status.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"

namespace {

// Under the region: the record read again, checked to be the one looked up (another
// program may have deleted it or given its place to another name since), changed and
// written. An empty text, or why nothing was written.
std::string change_fields(DramFcb* fcb, const NewUser& user, const std::string& shown) {
    const uint32_t offset = static_cast<uint32_t>(fcb->IDX_REC->HASH_PTR) * user_record_size;
    uint8_t before[user_record_size];
    if (!read_user_record(fcb, fcb->IDX_REC->HASH_PTR, before)) return "cannot read the record of " + shown;
    if (before[USER_DELETED] != 0 ||
        std::memcmp(before + USER_NAME, fcb->USER_REC + USER_NAME, user_name_size) != 0) {
        return "the record of " + shown + " was changed by another program; try again";
    }
    uint8_t after[user_record_size];
    std::memcpy(after, before, user_record_size);
    for (const UserFieldSpan& span : user.given)
        std::memcpy(after + span.offset, user.record + span.offset, static_cast<size_t>(span.size));
    if (!rewrite_in_place(fcb->DAT_HANDLE, offset, after, before, user_record_size))
        return "cannot write the record of " + shown;
    return "";
}

}  // namespace

int set(DramFcb* fcb, const UsersArgs& args) {
    const std::string& name = args.positional[1];
    const std::string shown = shown_text(args.tool, name);
    set_key(fcb, name);
    int16_t found = DRAM(dram_code_read, fcb);
    if (found < 0) return not_found(fcb, "no record named " + shown);
    if (found > 0) return fail(shown + " is deleted (record " + std::to_string(fcb->IDX_REC->HASH_PTR) +
                               "); users undelete restores it");
    if (LOCK_DAT(fcb, user_file_region.offset, user_file_region.length) != 0) {
        UNLOCK_DAT(fcb);
        return fail(locked_pair(fcb));
    }
    std::string why = change_fields(fcb, args.user, shown);
    UNLOCK_DAT(fcb);
    if (!why.empty()) return fail(why);
    std::printf("changed %s (record %u)\n", shown.c_str(), fcb->IDX_REC->HASH_PTR);
    return done;
}
