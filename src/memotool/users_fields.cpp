// The fields of a user record as add, set and import give them, the add of one user,
// and the lines that tell why a record operation did nothing.
#include <cstring>

#include "dram/pair_check.h"
#include "host/lock_map.h"
#include "memotool/command_status.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"
#include "platform/dos_file.h"
#include "platform/ascii_case.h"
#include "support/byte_image.h"

namespace {

// Puts VALUE into the SIZE bytes (2 or 4) at SPAN of USER and notes the field as given.
void put_field(UserFieldSpan span, uint32_t value, NewUser* user) {
    uint8_t* at = user->record + span.offset;
    // The cast drops the upper 16 bits, so the caller must bound the value first; set_add_field
    // passes the field's MOST to parse_number for that.
    if (span.size == 2) put_u16(at, static_cast<uint16_t>(value));
    else put_u32(at, value);
    user->given.push_back(span);
}

}  // namespace

uint32_t number_at(const uint8_t* rec, UserFieldSpan span) {
    return span.size == 2 ? get_u16(rec + span.offset) : get_u32(rec + span.offset);
}

// users list prints these under six fixed headings and indexes them by heading, so a change in
// their number or order here needs the same change there.
std::vector<ShownCount> shown_counts(const uint8_t* rec) {
    std::vector<ShownCount> counts;
    for (const UserNumberField& n : user_numbers) {
        counts.push_back({n.name, number_at(rec, n.span)});
        if (n.span.offset == USER_CALLER_NO) counts.push_back({"hash", get_u16(rec + USER_HASH_CODE)});
    }
    return counts;
}

// FIELD comes without dashes, while SHOWN is the word as the user gave it ("--level" as an option,
// "level" as a CSV column). An empty result means success; on an error USER is left unchanged.
std::string set_add_field(const std::string& field, const std::string* value, const std::string& shown,
                          NewUser* user) {
    for (const UserNumberField& n : user_numbers) {
        if (field != n.name) continue;
        uint32_t v;
        // VALUE is null when the option was the last word of the command.
        if (value == nullptr || !parse_number(*value, n.most, NumberForm::decimal_or_hex, v)) {
            return "bad number for " + shown;
        }
        put_field(n.span, v, user);
        return "";
    }
    if (field == "level") {
        // The size counts bytes, not characters: an accented letter typed in UTF-8 takes two and
        // is refused.
        if (value == nullptr || value->size() != 1) return shown + " takes one character";
        // The level is the low byte of a 32-bit field, written whole as the host does.
        put_field({NF_PRIVEL, 4}, static_cast<uint8_t>((*value)[0]), user);
        return "";
    }
    return "unknown option " + shown;
}

// Clearing a flag counts as given too, so users set accepts --not-banned as its only change.
void set_user_flag(int offset, bool flag, NewUser* user) {
    user->record[offset] = flag ? 1 : 0;
    user->given.push_back({offset, 1});
}

// An empty text reads as no, so a CSV line may leave a flag column blank. On any other word FLAG
// stays unset.
bool parse_flag(std::string text, bool* flag) {
    for (char& c : text) c = ascii_lower(c);
    if (text == "yes" || text == "1") *flag = true;
    else if (text == "no" || text == "0" || text.empty()) *flag = false;
    else return false;
    return true;
}

bool name_fits(const std::string& name) { return !name.empty() && name.size() <= most_name_length; }


std::string pair_name(const DramFcb* fcb) { return std::string(fcb->DRAM_PATH) + fcb->DRAM_FNAME; }

// Numbers count from the filler at 0, so record 1 starts one record size into the file. A short
// read counts as a failure.
bool read_user_record(const DramFcb* fcb, uint32_t number, uint8_t* record) {
    return SEEKFILE(fcb->DAT_HANDLE, number * user_record_size, 0) == 0 &&
           READFILE(fcb->DAT_HANDLE, record, user_record_size) == user_record_size;
}

// VISIT runs with the region locked and gets the block's own USER_REC, which the next read
// overwrites, so it must copy what it keeps. A failed read can end the walk after some records
// were visited; list's table and export therefore gather their output and print it only on
// success.
int for_each_record(DramFcb* fcb, const std::function<void(const uint8_t* record, uint32_t number)>& visit) {
    if (LOCK_DAT(fcb, user_file_region.offset, user_file_region.length) != 0) {
        UNLOCK_DAT(fcb);
        return fail("cannot lock " + pair_name(fcb) + ".CTL");
    }
    // Every whole record after the filler; a piece a killed add left after them is none.
    const int64_t length = dos_file_length(fcb->DAT_HANDLE);
    // The filler is counted here: a length of three whole records visits numbers 1 and 2. An
    // unknown length gives 0, which skips the loop, so that the region is unlocked before the
    // failure is reported below.
    const uint32_t records = length < 0 ? 0 : static_cast<uint32_t>(length / user_record_size);
    for (uint32_t number = 1; number < records; ++number) {
        if (!read_user_record(fcb, number, fcb->USER_REC)) {
            UNLOCK_DAT(fcb);
            return fail("cannot read " + pair_name(fcb) + ".CTL");
        }
        visit(fcb->USER_REC, number);
    }
    UNLOCK_DAT(fcb);
    return length < 0 ? fail("cannot read " + pair_name(fcb) + ".CTL") : done;
}

// The whole key is cleared first, or a short name would keep the tail of a longer one before it.
// NAME must fit the key: run_on_pair checks this for lookups, name_fits for adds.
void set_key(DramFcb* fcb, const std::string& name) {
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    std::memcpy(fcb->STRING_KEY, name.data(), name.size());
}

int16_t add_user_record(DramFcb* fcb, const std::string& name, const NewUser& user) {
    uint8_t* rec = fcb->USER_REC;
    // The template replaces the whole record, so the name has to be copied after it.
    std::memcpy(rec, user.record, user_record_size);
    std::memcpy(rec + USER_NAME, name.data(), name.size());
    set_key(fcb, name);
    return DRAM(user.append ? dram_code_add_append : dram_code_add, fcb);
}

// A held key leaves the live entry that holds it in IDX_REC.
std::string add_refusal(const DramFcb* fcb, const std::string& shown) {
    // The refusal and IDX_REC belong to the latest operation on the block, so call this before
    // another one. A dry run sets the refusal itself to get the same text.
    switch (fcb->refusal) {
    case dram_refusal_key_held:
        return shown + " is in the user file already (record " + std::to_string(fcb->IDX_REC->HASH_PTR) + ")";
    case dram_refusal_index_full:
        return "cannot add " + shown +
               ": the index has no free slot on the name's probe sequence (users reorg frees the slots of "
               "re-used entries)";
    case dram_refusal_data_full:
        return "cannot add " + shown + ": the data file holds the most records it can (65535)";
    case dram_refusal_not_locked:
        return "cannot add " + shown + ": the pair could not be locked";
    case dram_refusal_not_read:
        return "cannot add " + shown + ": the index could not be read";
    case dram_refusal_damaged:
        return damaged_pair(fcb, pair_damage(fcb));
    default:
        return "cannot add " + shown + ": the record or its index entry could not be written";
    }
}

std::string locked_pair(const DramFcb* fcb) {
    return "the user file " + shown_path(fcb->DAT_FILE) + " is locked by another program; try again later";
}

std::string damaged_pair(const DramFcb* fcb, const std::string& why) {
    return "the user file " + shown_path(fcb->DAT_FILE) + " is damaged (" + why + "); " + damaged_pair_advice +
           " tells what is wrong";
}

// A lock is not taken for a missing record.
int not_found(const DramFcb* fcb, const std::string& why) {
    // Damage or a failed lock makes a lookup fail just as a missing record does, so WHY is printed
    // only when the refusal is neither of them.
    if (fcb->refusal == dram_refusal_damaged) return fail(damaged_pair(fcb, pair_damage(fcb)));
    return fail(fcb->refusal == dram_refusal_not_locked ? locked_pair(fcb) : why);
}
