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

inline constexpr size_t most_name_length = 30;   // USER_NAME without its terminating zero
inline constexpr size_t most_key_length = 79;    // STRING_KEY

// The bytes of one field of the user record.
struct UserFieldSpan {
    int offset;
    int size;
};

// The counts of the user record that the users commands read and set, in the order of
// the import's columns: each named as its option and column, where it stands, and
// the most it holds.
struct UserNumberField {
    const char* name;
    UserFieldSpan span;
    uint32_t most;
};
inline constexpr UserNumberField user_numbers[] = {
    {"caller-no", {USER_CALLER_NO, 4}, 0xFFFFFFFFu},
    {"upload-k", {USER_TOTAL_UPLOAD_K, 4}, 0xFFFFFFFFu},
    {"upload-files", {USER_TOTAL_UPLOAD_FILES, 2}, 0xFFFFu},
    {"download-k", {USER_TOTAL_DNLOAD_K, 4}, 0xFFFFFFFFu},
    {"download-files", {USER_TOTAL_DNLOAD_FILES, 2}, 0xFFFFu},
};
// The value of the count at SPAN (2 or 4 bytes) of the record REC.
uint32_t number_at(const uint8_t* rec, UserFieldSpan span);
// One count of a record as show, its JSON form and list give it.
struct ShownCount {
    const char* name;
    uint32_t value;
};
// The counts of REC as show, its JSON form and list give them: user_numbers in their
// order, the hash after the caller number, by which the host finds the record.
std::vector<ShownCount> shown_counts(const uint8_t* rec);

// The fields that add, set or an import line give: their values in place in a record
// image (zero elsewhere), and which fields were given, in the order they came.
struct NewUser {
    uint8_t record[user_record_size] = {};
    std::vector<UserFieldSpan> given;
    bool append = false;
};

// How import takes its lines: names transliterated into code page 437 or trimmed of
// blanks, the refused lines written to REJECTS (when named), or nothing written.
struct ImportOptions {
    bool transliterate = false;
    bool trim = false;
    bool dry_run = false;
    std::string rejects;
};

struct UsersArgs {
    explicit UsersArgs(const ToolRun& tool) : tool(tool) {}
    const ToolRun& tool;
    // DIR and the command's own arguments; a NAME as the host stores it.
    std::vector<std::string> positional;
    std::string file = "_USER";
    NewUser user;
    bool long_listing = false;   // list --long
    ImportOptions import;
    // import: the header's columns and every line of the file, the header included.
    std::vector<std::string> columns;
    std::vector<std::string> lines;
};

// Sets FIELD (an option's name without its dashes, or an import's column) of USER from
// VALUE: an empty text, or why VALUE is refused, naming the field as SHOWN.
std::string set_add_field(const std::string& field, const std::string* value, const std::string& shown,
                          NewUser* user);
// Sets the one-byte flag at OFFSET (USER_BANNED, USER_DELETED) of USER.
void set_user_flag(int offset, bool flag, NewUser* user);
// A flag's text: yes or 1, no, 0 or nothing, in any case. False for any other text.
bool parse_flag(std::string text, bool* flag);

bool name_fits(const std::string& name);
inline constexpr char name_lengths[] = "a name has 1 to 30 characters";


std::string pair_name(const DramFcb* fcb);
// The record numbered NUMBER into RECORD: true when it was read whole.
bool read_user_record(const DramFcb* fcb, uint32_t number, uint8_t* record);
// Hands every record after the filler, in the order of the data file, to VISIT with
// its number, read while the data-file region is held so that no add is half seen:
// DONE, or the status of a pair that cannot be locked.
int for_each_record(DramFcb* fcb, const std::function<void(const uint8_t* record, uint32_t number)>& visit);
void set_key(DramFcb* fcb, const std::string& name);
// Fills the block's record with NAME and USER and adds it: the record manager's result.
int16_t add_user_record(DramFcb* fcb, const std::string& name, const NewUser& user);
// The line of a refused add of the user SHOWN: the cause that the record manager met.
std::string add_refusal(const DramFcb* fcb, const std::string& shown);
// The line of a pair that another program holds locked.
std::string locked_pair(const DramFcb* fcb);
// The line of a pair that no command changes, since its files have lengths that no
// operation leaves (WHY, pair_damage's text).
std::string damaged_pair(const DramFcb* fcb, const std::string& why);
// The status of a record operation that found nothing (WHY), or that met the pair
// locked by another program or damaged.
int not_found(const DramFcb* fcb, const std::string& why);

// One record as show shows it: labelled lines, or with --json one object.
void show_record(const ToolRun& tool, const uint8_t* rec, uint32_t number);

// The commands of their own files.
int set(DramFcb* fcb, const UsersArgs& args);
int read_import(UsersArgs* args);
int import(DramFcb* fcb, const UsersArgs& args);
int export_users(DramFcb* fcb, const UsersArgs& args);
