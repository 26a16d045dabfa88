// The fields of a user record as add, set and import give them, the add of one user,
// and the lines that tell why a record operation did nothing.
#include <cstring>

#include "memotool/command_status.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"
#include "support/byte_image.h"

namespace {

// Puts VALUE into the SIZE bytes (2 or 4) at SPAN of USER and notes the field as given.
void PUT_FIELD(USER_FIELD_SPAN span, uint32_t value, NEW_USER* user) {
    uint8_t* at = user->RECORD + span.OFFSET;
    if (span.SIZE == 2) PUT_U16(at, static_cast<uint16_t>(value));
    else PUT_U32(at, value);
    user->GIVEN.push_back(span);
}

}  // namespace

uint32_t NUMBER_AT(const uint8_t* rec, USER_FIELD_SPAN span) {
    return span.SIZE == 2 ? GET_U16(rec + span.OFFSET) : GET_U32(rec + span.OFFSET);
}

std::string SET_ADD_FIELD(const std::string& field, const std::string* value, const std::string& shown,
                          NEW_USER* user) {
    for (const USER_NUMBER_FIELD& n : USER_NUMBERS) {
        if (field != n.NAME) continue;
        uint32_t v;
        if (value == nullptr || !PARSE_NUMBER(*value, n.MOST, NUMBER_FORM::DECIMAL_OR_HEX, v)) {
            return "bad number for " + shown;
        }
        PUT_FIELD(n.SPAN, v, user);
        return "";
    }
    if (field == "level") {
        if (value == nullptr || value->size() != 1) return shown + " takes one character";
        // The level is the low byte of a 32-bit field, written whole as the host does.
        PUT_FIELD({NF_PRIVEL, 4}, static_cast<uint8_t>((*value)[0]), user);
        return "";
    }
    return "unknown option " + shown;
}

void SET_USER_FLAG(int offset, bool flag, NEW_USER* user) {
    user->RECORD[offset] = flag ? 1 : 0;
    user->GIVEN.push_back({offset, 1});
}

bool PARSE_FLAG(std::string text, bool* flag) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text == "yes" || text == "1") *flag = true;
    else if (text == "no" || text == "0" || text.empty()) *flag = false;
    else return false;
    return true;
}

bool NAME_FITS(const std::string& name) { return !name.empty() && name.size() <= MOST_NAME_LENGTH; }


std::string PAIR_NAME(const DRAM_FCB* fcb) { return std::string(fcb->DRAM_PATH) + fcb->DRAM_FNAME; }

bool READ_USER_RECORD(const DRAM_FCB* fcb, uint32_t number, uint8_t* record) {
    return SEEKFILE(fcb->DAT_HANDLE, number * USER_RECORD_SIZE, 0) == 0 &&
           READFILE(fcb->DAT_HANDLE, record, USER_RECORD_SIZE) == USER_RECORD_SIZE;
}

int FOR_EACH_RECORD(DRAM_FCB* fcb, const std::function<void(const uint8_t* record, uint32_t number)>& visit) {
    if (LOCK_DAT(fcb, 0, USER_RECORD_SIZE) != 0) {
        UNLOCK_DAT(fcb);
        return FAIL("cannot lock " + PAIR_NAME(fcb) + ".CTL");
    }
    for (uint32_t number = 1; READ_USER_RECORD(fcb, number, fcb->USER_REC); ++number) visit(fcb->USER_REC, number);
    UNLOCK_DAT(fcb);
    return DONE;
}

void SET_KEY(DRAM_FCB* fcb, const std::string& name) {
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    std::memcpy(fcb->STRING_KEY, name.data(), name.size());
}

int16_t ADD_USER_RECORD(DRAM_FCB* fcb, const std::string& name, const NEW_USER& user) {
    uint8_t* rec = fcb->USER_REC;
    std::memcpy(rec, user.RECORD, USER_RECORD_SIZE);
    std::memcpy(rec + USER_NAME, name.data(), name.size());
    SET_KEY(fcb, name);
    return DRAM(user.APPEND ? DRAM_CODE_ADD_APPEND : DRAM_CODE_ADD, fcb);
}

// A held key leaves the live entry that holds it in IDX_REC.
std::string ADD_REFUSAL(const DRAM_FCB* fcb, const std::string& shown) {
    switch (fcb->REFUSAL) {
    case DRAM_REFUSAL_KEY_HELD:
        return shown + " is in the user file already (record " + std::to_string(fcb->IDX_REC->HASH_PTR) + ")";
    case DRAM_REFUSAL_INDEX_FULL:
        return "cannot add " + shown +
               ": the index has no free slot on the name's probe sequence (users reorg frees the slots of "
               "re-used entries)";
    case DRAM_REFUSAL_DATA_FULL:
        return "cannot add " + shown + ": the data file holds the most records it can (65535)";
    case DRAM_REFUSAL_NOT_LOCKED:
        return "cannot add " + shown + ": the pair could not be locked";
    case DRAM_REFUSAL_NOT_READ:
        return "cannot add " + shown + ": the index could not be read";
    default:
        return "cannot add " + shown + ": the record or its index entry could not be written";
    }
}

std::string LOCKED_PAIR(const DRAM_FCB* fcb) {
    return "the user file " + SHOWN_PATH(fcb->DAT_FILE) + " is locked by another program; try again later";
}

// A lock is not taken for a missing record.
int NOT_FOUND(const DRAM_FCB* fcb, const std::string& why) {
    return FAIL(fcb->REFUSAL == DRAM_REFUSAL_NOT_LOCKED ? LOCKED_PAIR(fcb) : why);
}
