// What the users commands share between their files: the arguments of one command,
// the fields a command line or an import line sets, the add of one user and the
// lines that tell why a record operation did nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dram/dram.h"
#include "dram/user_record.h"
#include "memotool/tool_run.h"

inline constexpr size_t MOST_NAME_LENGTH = 30;   // USER_NAME without its terminating zero
inline constexpr size_t MOST_KEY_LENGTH = 79;    // STRING_KEY

// The bytes of one field of the user record.
struct USER_FIELD_SPAN {
    int OFFSET;
    int SIZE;
};

// The counts of the user record that the users commands read and set, in the order of
// the import's columns: each named as its option and column, where it stands, and
// the most it holds.
struct USER_NUMBER_FIELD {
    const char* NAME;
    USER_FIELD_SPAN SPAN;
    uint32_t MOST;
};
inline constexpr USER_NUMBER_FIELD USER_NUMBERS[] = {
    {"caller-no", {USER_CALLER_NO, 4}, 0xFFFFFFFFu},
    {"upload-k", {USER_TOTAL_UPLOAD_K, 4}, 0xFFFFFFFFu},
    {"upload-files", {USER_TOTAL_UPLOAD_FILES, 2}, 0xFFFFu},
    {"download-k", {USER_TOTAL_DNLOAD_K, 4}, 0xFFFFFFFFu},
    {"download-files", {USER_TOTAL_DNLOAD_FILES, 2}, 0xFFFFu},
};
// The value of the count at SPAN (2 or 4 bytes) of the record REC.
uint32_t NUMBER_AT(const uint8_t* rec, USER_FIELD_SPAN span);

// The fields that add, set or an import line give: their values in place in a record
// image (zero elsewhere), and which fields were given, in the order they came.
struct NEW_USER {
    uint8_t RECORD[USER_RECORD_SIZE] = {};
    std::vector<USER_FIELD_SPAN> GIVEN;
    bool APPEND = false;
};

struct USERS_ARGS {
    explicit USERS_ARGS(const TOOL_RUN& tool) : TOOL(tool) {}
    const TOOL_RUN& TOOL;
    // DIR and the command's own arguments; a NAME as the host stores it.
    std::vector<std::string> POSITIONAL;
    std::string FILE = "_USER";
    NEW_USER USER;
    // import: the header's columns and every line of the file, the header included.
    std::vector<std::string> COLUMNS;
    std::vector<std::string> LINES;
};

// Sets FIELD (an option's name without its dashes, or an import's column) of USER from
// VALUE: an empty text, or why VALUE is refused, naming the field as SHOWN.
std::string SET_ADD_FIELD(const std::string& field, const std::string* value, const std::string& shown,
                          NEW_USER* user);
// Sets the one-byte flag at OFFSET (USER_BANNED, USER_DELETED) of USER.
void SET_USER_FLAG(int offset, bool flag, NEW_USER* user);
// A flag's text: yes or 1, no, 0 or nothing, in any case. False for any other text.
bool PARSE_FLAG(std::string text, bool* flag);

bool NAME_FITS(const std::string& name);
inline constexpr char NAME_LENGTHS[] = "a name has 1 to 30 characters";


std::string PAIR_NAME(const DRAM_FCB* fcb);
// The record numbered NUMBER into RECORD: true when it was read whole.
bool READ_USER_RECORD(const DRAM_FCB* fcb, uint32_t number, uint8_t* record);
// Hands every record after the filler, in the order of the data file, to VISIT with
// its number, read while the data-file region is held so that no add is half seen:
// DONE, or the status of a pair that cannot be locked.
int FOR_EACH_RECORD(DRAM_FCB* fcb, const std::function<void(const uint8_t* record, uint32_t number)>& visit);
void SET_KEY(DRAM_FCB* fcb, const std::string& name);
// Fills the block's record with NAME and USER and adds it: the record manager's result.
int16_t ADD_USER_RECORD(DRAM_FCB* fcb, const std::string& name, const NEW_USER& user);
// The line of a refused add of the user SHOWN: the cause that the record manager met.
std::string ADD_REFUSAL(const DRAM_FCB* fcb, const std::string& shown);
// The line of a pair that another program holds locked.
std::string LOCKED_PAIR(const DRAM_FCB* fcb);
// The status of a record operation that found nothing (WHY), or that met the pair
// locked by another program.
int NOT_FOUND(const DRAM_FCB* fcb, const std::string& why);

// The commands of their own files.
int SET(DRAM_FCB* fcb, const USERS_ARGS& args);
int READ_IMPORT(USERS_ARGS* args);
int IMPORT(DRAM_FCB* fcb, const USERS_ARGS& args);
int EXPORT(DRAM_FCB* fcb, const USERS_ARGS& args);
