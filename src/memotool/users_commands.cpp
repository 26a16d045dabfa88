// memotool users create|add|show|find|delete|undelete|reorg|list|check: one record
// manager operation per command on the pair DIR\_USER.CTL / DIR\_USER.IDX (or the
// pair --file names); import: one add per line of a file, with the pair opened once.
// Every block sets RECORD_LOCKING, since a live host may use the pair at the same
// moment; the commands that only read take a pair they cannot have for writing for
// reading.
#include "memotool/users_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dram/dram.h"
#include "dram/pair_check.h"
#include "host/text_blocks.h"
#include "memotool/command_status.h"
#include "memotool/csv_fields.h"
#include "memotool/lock_wait_notice.h"
#include "memotool/shown_text.h"
#include "support/byte_image.h"
#include "dram/user_record.h"

namespace {

constexpr size_t MOST_DIR_LENGTH = 78;        // room for the separator in DRAM_PATH
constexpr size_t MOST_FILE_LENGTH = 15;       // DRAM_FNAME
constexpr size_t MOST_NAME_LENGTH = 30;       // USER_NAME
constexpr size_t MOST_KEY_LENGTH = 79;        // STRING_KEY
constexpr int16_t USER_KEY_POSITION = USER_NAME;

// The fields that add sets from its options.
struct NEW_USER {
    uint8_t LEVEL = 0;
    uint32_t CALLER_NO = 0;
    uint32_t UPLOAD_K = 0;
    uint16_t UPLOAD_FILES = 0;
    uint32_t DOWNLOAD_K = 0;
    uint16_t DOWNLOAD_FILES = 0;
    bool BANNED = false;
    bool DELETED = false;
    bool APPEND = false;
};

struct USERS_ARGS {
    std::vector<std::string> POSITIONAL;   // DIR and the command's own arguments
    std::string FILE = "_USER";
    NEW_USER USER;
    // import: the header's columns and every line of the file, the header included.
    std::vector<std::string> COLUMNS;
    std::vector<std::string> LINES;
};

// Sets FIELD of add (an option's name without its dashes, or an import's column) from
// VALUE: an empty text, or why VALUE is refused, naming the field as SHOWN.
std::string SET_ADD_FIELD(const std::string& field, const std::string* value, const std::string& shown,
                          NEW_USER* user) {
    struct NUMBER_OPTION {
        const char* NAME;
        uint32_t MOST;
        uint32_t* WIDE;
        uint16_t* NARROW;
    };
    const NUMBER_OPTION numbers[] = {
        {"caller-no", 0xFFFFFFFFu, &user->CALLER_NO, nullptr},
        {"upload-k", 0xFFFFFFFFu, &user->UPLOAD_K, nullptr},
        {"upload-files", 0xFFFFu, nullptr, &user->UPLOAD_FILES},
        {"download-k", 0xFFFFFFFFu, &user->DOWNLOAD_K, nullptr},
        {"download-files", 0xFFFFu, nullptr, &user->DOWNLOAD_FILES},
    };
    for (const NUMBER_OPTION& n : numbers) {
        if (field != n.NAME) continue;
        uint32_t v;
        if (value == nullptr || !PARSE_NUMBER(*value, n.MOST, NUMBER_FORM::DECIMAL_OR_HEX, v)) {
            return "bad number for " + shown;
        }
        if (n.WIDE != nullptr) *n.WIDE = v;
        if (n.NARROW != nullptr) *n.NARROW = static_cast<uint16_t>(v);
        return "";
    }
    if (field == "level") {
        if (value == nullptr || value->size() != 1) return shown + " takes one character";
        user->LEVEL = static_cast<uint8_t>((*value)[0]);
        return "";
    }
    return "unknown option " + shown;
}

bool TAKES_VALUE(const std::string& option) {
    return option != "--banned" && option != "--deleted" && option != "--append";
}

// Splits WORDS (after the command) into DIR, the command's arguments and options.
int PARSE_ARGS(const std::vector<std::string>& words, bool add_options, USERS_ARGS* args) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) {
            args->POSITIONAL.push_back(word);
            continue;
        }
        const std::string* value = nullptr;
        if (TAKES_VALUE(word) && i + 1 < words.size()) value = &words[++i];
        if (word == "--file") {
            if (value == nullptr || value->empty() || value->size() > MOST_FILE_LENGTH) {
                return BAD("--file takes a base name of 1 to 15 characters");
            }
            args->FILE = *value;
        } else if (!add_options) {
            return BAD("unknown option " + word);
        } else if (word == "--banned") {
            args->USER.BANNED = true;
        } else if (word == "--deleted") {
            args->USER.DELETED = true;
        } else if (word == "--append") {
            args->USER.APPEND = true;
        } else if (std::string why = SET_ADD_FIELD(word.substr(2), value, word, &args->USER); !why.empty()) {
            return BAD(why);
        }
    }
    return 0;
}

std::string PAIR_NAME(const DRAM_FCB* fcb) { return std::string(fcb->DRAM_PATH) + fcb->DRAM_FNAME; }

void SET_KEY(DRAM_FCB* fcb, const std::string& name) {
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    std::memcpy(fcb->STRING_KEY, name.data(), name.size());
}

// One record as a block of labelled lines.
void SHOW_RECORD(const uint8_t* rec, uint32_t number) {
    std::printf("record:         %u\n", number);
    std::printf("name:           %s\n", SHOWN_FIELD(rec + USER_NAME, USER_NAME_SIZE).c_str());
    std::printf("level:          %s\n", SHOWN_BYTES(rec + NF_PRIVEL, 1).c_str());
    std::printf("caller-no:      %u\n", GET_U32(rec + USER_CALLER_NO));
    std::printf("hash:           %u\n", GET_U16(rec + USER_HASH_CODE));
    std::printf("upload-k:       %u\n", GET_U32(rec + USER_TOTAL_UPLOAD_K));
    std::printf("upload-files:   %u\n", GET_U16(rec + USER_TOTAL_UPLOAD_FILES));
    std::printf("download-k:     %u\n", GET_U32(rec + USER_TOTAL_DNLOAD_K));
    std::printf("download-files: %u\n", GET_U16(rec + USER_TOTAL_DNLOAD_FILES));
    std::printf("deleted:        %s\n", rec[USER_DELETED] != 0 ? "yes" : "no");
    std::printf("banned:         %s\n", rec[USER_BANNED] != 0 ? "yes" : "no");
}

// The line of a refused add: the cause that the record manager met. A held key
// leaves the live entry that holds it in IDX_REC.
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

bool NAME_FITS(const std::string& name) { return !name.empty() && name.size() <= MOST_NAME_LENGTH; }
const char NAME_LENGTHS[] = "a name has 1 to 30 characters";

// Fills the block's record with NAME and USER and adds it: the record manager's result.
int16_t ADD_USER_RECORD(DRAM_FCB* fcb, const std::string& name, const NEW_USER& user) {
    uint8_t* rec = fcb->USER_REC;
    std::memset(rec, 0, USER_RECORD_SIZE);
    std::memcpy(rec + USER_NAME, name.data(), name.size());
    rec[USER_DELETED] = user.DELETED ? 1 : 0;
    rec[USER_BANNED] = user.BANNED ? 1 : 0;
    PUT_U32(rec + NF_PRIVEL, user.LEVEL);
    PUT_U32(rec + USER_CALLER_NO, user.CALLER_NO);
    PUT_U32(rec + USER_TOTAL_UPLOAD_K, user.UPLOAD_K);
    PUT_U16(rec + USER_TOTAL_UPLOAD_FILES, user.UPLOAD_FILES);
    PUT_U32(rec + USER_TOTAL_DNLOAD_K, user.DOWNLOAD_K);
    PUT_U16(rec + USER_TOTAL_DNLOAD_FILES, user.DOWNLOAD_FILES);
    SET_KEY(fcb, name);
    return DRAM(user.APPEND ? DRAM_CODE_ADD_APPEND : DRAM_CODE_ADD, fcb);
}

int ADD(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (!NAME_FITS(name)) return BAD(NAME_LENGTHS);
    if (ADD_USER_RECORD(fcb, name, args.USER) == 0) {
        std::printf("added %s as record %u\n", SHOWN_TEXT(name).c_str(),
                    fcb->DATFPOS / USER_RECORD_SIZE);
        return DONE;
    }
    return FAIL(ADD_REFUSAL(fcb, SHOWN_TEXT(name)));
}

// A record operation that found nothing, or met the pair locked by another program:
// a lock is not taken for a missing record.
int NOT_FOUND(const DRAM_FCB* fcb, const std::string& why) {
    if (fcb->REFUSAL == DRAM_REFUSAL_NOT_LOCKED)
        return FAIL("the user file " + SHOWN_TEXT(fcb->DAT_FILE) + " is locked by another program; try again later");
    return FAIL(why);
}

int SHOW(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    if (DRAM(DRAM_CODE_READ, fcb) < 0) return NOT_FOUND(fcb, "no record named " + SHOWN_TEXT(name));
    SHOW_RECORD(fcb->USER_REC, fcb->IDX_REC->HASH_PTR);
    return DONE;
}

int FIND(DRAM_FCB* fcb, const USERS_ARGS& args) {
    uint32_t hash;
    uint32_t caller_no;
    if (!PARSE_NUMBER(args.POSITIONAL[1], 0xFFFFu, NUMBER_FORM::DECIMAL_OR_HEX, hash)) {
        return BAD("bad hash " + args.POSITIONAL[1]);
    }
    if (!PARSE_NUMBER(args.POSITIONAL[2], 0xFFFFFFFFu, NUMBER_FORM::DECIMAL_OR_HEX, caller_no)) {
        return BAD("bad caller number " + args.POSITIONAL[2]);
    }
    fcb->HASH_KEY = static_cast<uint16_t>(hash);
    fcb->BINARY_KEY = caller_no;
    if (DRAM(DRAM_CODE_READ_BY_HASH, fcb) < 0) {
        return NOT_FOUND(fcb, "no record with hash " + args.POSITIONAL[1] + " and caller number " +
                    args.POSITIONAL[2]);
    }
    SHOW_RECORD(fcb->USER_REC, fcb->IDX_REC->HASH_PTR);
    return DONE;
}

int DELETE(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    int16_t result = DRAM(DRAM_CODE_DELETE, fcb);
    if (result == 1) return FAIL(SHOWN_TEXT(name) + " is banned: the record is not deleted");
    if (result != 0) {
        return NOT_FOUND(fcb, "no record named " + SHOWN_TEXT(name) + " (or it could not be written)");
    }
    std::printf("deleted %s (record %u)\n", SHOWN_TEXT(name).c_str(), fcb->IDX_REC->HASH_PTR);
    return DONE;
}

int UNDELETE(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    if (DRAM(DRAM_CODE_UNDELETE, fcb) != 0) {
        return NOT_FOUND(fcb, "no record named " + SHOWN_TEXT(name) + " (or it could not be written)");
    }
    std::printf("restored %s (record %u)\n", SHOWN_TEXT(name).c_str(), fcb->IDX_REC->HASH_PTR);
    return DONE;
}

int REORG(DRAM_FCB* fcb, const USERS_ARGS&) {
    if (DRAM(DRAM_CODE_REORG, fcb) != 0) {
        return FAIL("cannot reorganise " + PAIR_NAME(fcb) +
                    ".IDX: the pair could not be locked or the new index could not be written");
    }
    std::printf("reorganised %s.IDX; the old index is %s.BAK\n", PAIR_NAME(fcb).c_str(),
                PAIR_NAME(fcb).c_str());
    return DONE;
}

// Every record after the filler, in the order of the data file, read while the
// data-file region is held so that no add is half seen.
int LIST(DRAM_FCB* fcb, const USERS_ARGS&) {
    if (LOCK_DAT(fcb, 0, USER_RECORD_SIZE) != 0) {
        UNLOCK_DAT(fcb);
        return FAIL("cannot lock " + PAIR_NAME(fcb) + ".CTL");
    }
    uint32_t number = 1;
    for (;; ++number) {
        if (SEEKFILE(fcb->DAT_HANDLE, number * USER_RECORD_SIZE, 0) != 0 ||
            READFILE(fcb->DAT_HANDLE, fcb->USER_REC, USER_RECORD_SIZE) != USER_RECORD_SIZE) {
            break;
        }
        if (number > 1) std::printf("\n");
        SHOW_RECORD(fcb->USER_REC, number);
    }
    UNLOCK_DAT(fcb);
    std::printf("%s%u records\n", number > 1 ? "\n" : "", number - 1);
    return DONE;
}

std::string COUNTED(uint32_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The pair checked under its regions: one "sound:" line, or one line per problem.
int CHECK(DRAM_FCB* fcb, const USERS_ARGS&) {
    PAIR_CHECK check = CHECK_PAIR(fcb);
    for (const std::string& line : check.PROBLEMS) std::printf("%s\n", line.c_str());
    if (!check.PROBLEMS.empty()) return NOT_DONE;
    std::printf("sound: %s (%u live, %u deleted) in %s.CTL, %s in %s.IDX\n",
                COUNTED(check.RECORDS, "record").c_str(), check.LIVE, check.DELETED, PAIR_NAME(fcb).c_str(),
                COUNTED(check.SLOTS, "slot").c_str(), PAIR_NAME(fcb).c_str());
    return DONE;
}

// ---- import ----

const char* const IMPORT_COLUMNS[] = {"name",       "level",          "caller-no", "upload-k", "upload-files",
                                      "download-k", "download-files", "banned",    "deleted"};

bool IS_FLAG_COLUMN(const std::string& column) { return column == "banned" || column == "deleted"; }

// A flag column's value: yes or 1, no, 0 or nothing, in any case.
bool PARSE_FLAG(std::string text, bool* flag) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text == "yes" || text == "1") *flag = true;
    else if (text == "no" || text == "0" || text.empty()) *flag = false;
    else return false;
    return true;
}

// Reads the file (or standard input for "-") and checks its header before the pair
// is opened: 0, or the status of bad arguments (or of a file that cannot be read).
int READ_IMPORT(USERS_ARGS* args) {
    const std::string& file = args->POSITIONAL[1];
    std::string text;
    bool read = file == "-" ? READ_REST(0, text) : READ_WHOLE_FILE(file, text);
    if (!read) return FAIL("cannot read " + SHOWN_TEXT(file));
    // A spreadsheet may begin its file with the UTF-8 byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    args->LINES = CSV_LINES(text);
    std::string why;
    if (args->LINES.empty()) return BAD(SHOWN_TEXT(file) + " has no header line");
    if (!SPLIT_CSV_LINE(args->LINES[0], args->COLUMNS, why)) return BAD("line 1: " + why);
    for (size_t i = 0; i < args->COLUMNS.size(); ++i) {
        const std::string& column = args->COLUMNS[i];
        if (std::find(std::begin(IMPORT_COLUMNS), std::end(IMPORT_COLUMNS), column) == std::end(IMPORT_COLUMNS)) {
            return BAD("unknown column " + SHOWN_TEXT(column) +
                       " (the columns are name, level, caller-no, upload-k, upload-files, download-k, "
                       "download-files, banned, deleted)");
        }
        if (std::find(args->COLUMNS.begin(), args->COLUMNS.begin() + static_cast<long>(i), column) !=
            args->COLUMNS.begin() + static_cast<long>(i)) {
            return BAD("column " + column + " is named twice");
        }
    }
    if (std::find(args->COLUMNS.begin(), args->COLUMNS.end(), "name") == args->COLUMNS.end()) {
        return BAD("the header has no name column");
    }
    return 0;
}

// One line's user into NAME and USER: an empty text, or why the line is refused.
std::string IMPORTED_USER(const std::vector<std::string>& columns, const std::string& line, std::string* name,
                          NEW_USER* user) {
    std::vector<std::string> fields;
    std::string why;
    if (!SPLIT_CSV_LINE(line, fields, why)) return why;
    if (fields.size() != columns.size()) {
        return std::to_string(fields.size()) + " fields where the header has " + std::to_string(columns.size());
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& column = columns[i];
        const std::string& text = fields[i];
        if (column == "name") {
            *name = text;
        } else if (IS_FLAG_COLUMN(column)) {
            if (!PARSE_FLAG(text, column == "banned" ? &user->BANNED : &user->DELETED)) {
                return column + " takes yes or no";
            }
        } else if (!text.empty()) {
            if (std::string refused = SET_ADD_FIELD(column, &text, column, user); !refused.empty()) return refused;
        }
    }
    return NAME_FITS(*name) ? "" : NAME_LENGTHS;
}

// The refusals after which no later line could be added either: the import stops.
bool STOPS_IMPORT(DRAM_REFUSAL why) {
    return why == DRAM_REFUSAL_NOT_LOCKED || why == DRAM_REFUSAL_NOT_READ || why == DRAM_REFUSAL_NOT_WRITTEN;
}

void REPORT_LINE(size_t number, const std::string& why) {
    std::fprintf(stderr, "memotool: line %zu: %s\n", number, why.c_str());
}

// Every line after the header added as users add adds one; a refused line is reported
// on standard error and the import goes on. An empty line is passed over.
int IMPORT(DRAM_FCB* fcb, const USERS_ARGS& args) {
    uint32_t added = 0;
    uint32_t refused = 0;
    for (size_t i = 1; i < args.LINES.size(); ++i) {
        if (args.LINES[i].empty()) continue;
        std::string name;
        NEW_USER user;
        std::string why = IMPORTED_USER(args.COLUMNS, args.LINES[i], &name, &user);
        if (why.empty() && ADD_USER_RECORD(fcb, name, user) == 0) {
            ++added;
            continue;
        }
        ++refused;
        REPORT_LINE(i + 1, why.empty() ? ADD_REFUSAL(fcb, SHOWN_TEXT(name)) : why);
        if (why.empty() && STOPS_IMPORT(static_cast<DRAM_REFUSAL>(fcb->REFUSAL))) {
            REPORT_LINE(i + 1, "the import stops here");
            break;
        }
    }
    const std::string& file = args.POSITIONAL[1];
    std::printf("imported %s: %u added, %u refused\n", file == "-" ? "standard input" : SHOWN_TEXT(file).c_str(),
                added, refused);
    return refused == 0 ? DONE : NOT_DONE;
}

struct USERS_SUBCOMMAND {
    const char* NAME;
    size_t POSITIONAL;   // DIR included
    bool ADD_OPTIONS;
    bool READS_ONLY;     // the pair may be opened for reading when it cannot be written
    int (*RUN)(DRAM_FCB* fcb, const USERS_ARGS& args);   // null: create
    int (*PREPARE)(USERS_ARGS* args);   // before the pair is opened: 0, or the status
};

const USERS_SUBCOMMAND SUBCOMMANDS[] = {
    {"create", 1, false, false, nullptr, nullptr},     {"add", 2, true, false, ADD, nullptr},
    {"show", 2, false, true, SHOW, nullptr},           {"find", 3, false, true, FIND, nullptr},
    {"delete", 2, false, false, DELETE, nullptr},      {"undelete", 2, false, false, UNDELETE, nullptr},
    {"reorg", 1, false, false, REORG, nullptr},        {"list", 1, false, true, LIST, nullptr},
    {"check", 1, false, true, CHECK, nullptr},         {"import", 2, false, false, IMPORT, READ_IMPORT},
};

int CREATE(DRAM_FCB* fcb) {
    int16_t result = DRAM(DRAM_CODE_CREATE, fcb);
    std::string pair = PAIR_NAME(fcb);
    if (result == 2) {
        return FAIL("cannot create " + pair + ".CTL and " + pair +
                    ".IDX: a file of the pair exists or the directory cannot be written");
    }
    if (result != 0) return FAIL("created " + pair + ".CTL and " + pair + ".IDX but cannot open them");
    std::printf("created %s.CTL and %s.IDX\n", pair.c_str(), pair.c_str());
    return DONE;
}

// Opens the pair (or creates it), runs the command and closes the pair again.
int RUN_ON_PAIR(const USERS_SUBCOMMAND& command, const USERS_ARGS& args) {
    DRAM_BLOCK block(ALLOCATE_FCB());
    if (!block) return FAIL("out of memory");
    DRAM_FCB* fcb = block.get();
    fcb->DAT_RECSIZE = USER_RECORD_SIZE;
    fcb->DAT_KEYPOS = USER_KEY_POSITION;
    fcb->DAT_KEYTYPE = 0;
    fcb->RECORD_LOCKING = 1;
    fcb->LOCK_WAIT_NOTICE = TELL_LOCK_WAIT;
    fcb->OPEN_FOR_READING = command.READS_ONLY ? 1 : 0;
    std::memcpy(fcb->DRAM_PATH, args.POSITIONAL[0].data(), args.POSITIONAL[0].size());
    std::memcpy(fcb->DRAM_FNAME, args.FILE.data(), args.FILE.size());
    int status;
    if (command.RUN == nullptr) {
        status = CREATE(fcb);
    } else if (DRAM(DRAM_CODE_OPEN, fcb) != 0) {
        std::string pair = PAIR_NAME(fcb);
        status = FAIL("cannot open " + pair + ".CTL and " + pair + ".IDX: a file is missing or cannot be opened");
    } else {
        status = command.RUN(fcb, args);
    }
    return status;
}

}  // namespace

int RUN_USERS_COMMAND(const TOOL_RUN&, const std::vector<std::string>& words) {
    if (words.empty()) return BAD("users needs a command");
    const USERS_SUBCOMMAND* command = nullptr;
    for (const USERS_SUBCOMMAND& c : SUBCOMMANDS) {
        if (words[0] == c.NAME) command = &c;
    }
    if (command == nullptr) return BAD("unknown users command " + words[0]);
    USERS_ARGS args;
    std::vector<std::string> rest(words.begin() + 1, words.end());
    if (int status = PARSE_ARGS(rest, command->ADD_OPTIONS, &args); status != 0) return status;
    if (args.POSITIONAL.size() != command->POSITIONAL) {
        return BAD("wrong number of arguments for users " + words[0]);
    }
    if (args.POSITIONAL[0].size() > MOST_DIR_LENGTH) return BAD("DIR has at most 78 characters");
    if (command->PREPARE != nullptr) {
        if (int status = command->PREPARE(&args); status != 0) return status;
    }
    return RUN_ON_PAIR(*command, args);
}
