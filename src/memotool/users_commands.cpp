// memotool users create|add|show|find|delete|undelete|reorg|list|check: one record
// manager operation per command on the pair DIR\_USER.CTL / DIR\_USER.IDX (or the
// pair --file names); set, import and export are in files of their own.
// Every block sets RECORD_LOCKING, since a live host may use the pair at the same
// moment; the commands that only read take a pair they cannot have for writing for
// reading.
#include "memotool/users_commands.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dram/dram.h"
#include "dram/pair_check.h"
#include "memotool/command_status.h"
#include "memotool/json_text.h"
#include "memotool/lock_wait_notice.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"
#include "support/byte_image.h"
#include "dram/user_record.h"

namespace {

constexpr size_t MOST_DIR_LENGTH = 78;        // room for the separator in DRAM_PATH
constexpr size_t MOST_FILE_LENGTH = 15;       // DRAM_FNAME
constexpr int16_t USER_KEY_POSITION = USER_NAME;

// The options of add and set that are flags; every other option takes a value.
bool TAKES_VALUE(const std::string& option) {
    return option != "--banned" && option != "--not-banned" && option != "--deleted" && option != "--append";
}

// Whether OPTIONS, a list of options each followed by a space, holds OPTION.
bool ACCEPTS(const char* options, const std::string& option) {
    return std::string(options).find(option + " ") != std::string::npos;
}

// One option that the command accepts, with its VALUE (null for a flag), into ARGS:
// 0, or the status of bad arguments.
int TAKE_OPTION(const std::string& word, const std::string* value, USERS_ARGS* args) {
    if (word == "--file") {
        if (value == nullptr || value->empty() || value->size() > MOST_FILE_LENGTH) {
            return BAD("--file takes a base name of 1 to 15 characters");
        }
        args->FILE = *value;
    } else if (word == "--banned" || word == "--not-banned") {
        SET_USER_FLAG(USER_BANNED, word == "--banned", &args->USER);
    } else if (word == "--deleted") {
        SET_USER_FLAG(USER_DELETED, true, &args->USER);
    } else if (word == "--append") {
        args->USER.APPEND = true;
    } else if (std::string why = SET_ADD_FIELD(word.substr(2), value, word, &args->USER); !why.empty()) {
        return BAD(why);
    }
    return 0;
}

// Splits WORDS (after the command) into DIR, the command's arguments and the options
// of OPTIONS (--file is every command's).
int PARSE_ARGS(const std::vector<std::string>& words, const char* options, USERS_ARGS* args) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) {
            args->POSITIONAL.push_back(word);
            continue;
        }
        if (word != "--file" && !ACCEPTS(options, word)) return BAD("unknown option " + word);
        const std::string* value = nullptr;
        if (TAKES_VALUE(word) && i + 1 < words.size()) value = &words[++i];
        if (int status = TAKE_OPTION(word, value, args); status != 0) return status;
    }
    return 0;
}

// One record as a JSON object, the members named as show's labels.
void SHOW_JSON_RECORD(const TOOL_RUN& tool, const uint8_t* rec, uint32_t number) {
    JSON_OBJECT object;
    object.ADD_NUMBER("record", number)
        .ADD_JSON("name", JSON_STORED_FIELD(tool, rec + USER_NAME, USER_NAME_SIZE))
        .ADD_JSON("level", JSON_STORED_FIELD(tool, rec + NF_PRIVEL, 1));   // "" for none
    for (const USER_NUMBER_FIELD& n : USER_NUMBERS) {
        object.ADD_NUMBER(n.NAME, NUMBER_AT(rec, n.SPAN));
        if (n.SPAN.OFFSET == USER_CALLER_NO) object.ADD_NUMBER("hash", GET_U16(rec + USER_HASH_CODE));
    }
    object.ADD_BOOL("deleted", rec[USER_DELETED] != 0).ADD_BOOL("banned", rec[USER_BANNED] != 0);
    std::printf("%s\n", object.LINE().c_str());
}

void SHOW_LINE(const std::string& label, const std::string& value) {
    std::printf("%-16s%s\n", (label + ":").c_str(), value.c_str());
}

// One record as a block of labelled lines (the hash after the caller number, by
// which the host finds the record), or with --json as one object.
void SHOW_RECORD(const TOOL_RUN& tool, const uint8_t* rec, uint32_t number) {
    if (tool.JSON) return SHOW_JSON_RECORD(tool, rec, number);
    SHOW_LINE("record", std::to_string(number));
    SHOW_LINE("name", SHOWN_FIELD(tool, rec + USER_NAME, USER_NAME_SIZE));
    SHOW_LINE("level", SHOWN_BYTES(tool, rec + NF_PRIVEL, 1));
    for (const USER_NUMBER_FIELD& n : USER_NUMBERS) {
        SHOW_LINE(n.NAME, std::to_string(NUMBER_AT(rec, n.SPAN)));
        if (n.SPAN.OFFSET == USER_CALLER_NO) SHOW_LINE("hash", std::to_string(GET_U16(rec + USER_HASH_CODE)));
    }
    SHOW_LINE("deleted", rec[USER_DELETED] != 0 ? "yes" : "no");
    SHOW_LINE("banned", rec[USER_BANNED] != 0 ? "yes" : "no");
}

int ADD(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (!NAME_FITS(name)) return BAD(NAME_LENGTHS);
    if (ADD_USER_RECORD(fcb, name, args.USER) == 0) {
        std::printf("added %s as record %u\n", SHOWN_TEXT(args.TOOL, name).c_str(),
                    fcb->DATFPOS / USER_RECORD_SIZE);
        return DONE;
    }
    return FAIL(ADD_REFUSAL(fcb, SHOWN_TEXT(args.TOOL, name)));
}

int SHOW(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    if (DRAM(DRAM_CODE_READ, fcb) < 0) return NOT_FOUND(fcb, "no record named " + SHOWN_TEXT(args.TOOL, name));
    SHOW_RECORD(args.TOOL, fcb->USER_REC, fcb->IDX_REC->HASH_PTR);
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
    SHOW_RECORD(args.TOOL, fcb->USER_REC, fcb->IDX_REC->HASH_PTR);
    return DONE;
}

int DELETE(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    int16_t result = DRAM(DRAM_CODE_DELETE, fcb);
    if (result == 1) return FAIL(SHOWN_TEXT(args.TOOL, name) + " is banned: the record is not deleted");
    if (result != 0) {
        return NOT_FOUND(fcb, "no record named " + SHOWN_TEXT(args.TOOL, name) + " (or it could not be written)");
    }
    std::printf("deleted %s (record %u)\n", SHOWN_TEXT(args.TOOL, name).c_str(), fcb->IDX_REC->HASH_PTR);
    return DONE;
}

int UNDELETE(DRAM_FCB* fcb, const USERS_ARGS& args) {
    const std::string& name = args.POSITIONAL[1];
    if (name.size() > MOST_KEY_LENGTH) return BAD("a name has at most 79 characters");
    SET_KEY(fcb, name);
    if (DRAM(DRAM_CODE_UNDELETE, fcb) != 0) {
        return NOT_FOUND(fcb, "no record named " + SHOWN_TEXT(args.TOOL, name) + " (or it could not be written)");
    }
    std::printf("restored %s (record %u)\n", SHOWN_TEXT(args.TOOL, name).c_str(), fcb->IDX_REC->HASH_PTR);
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
// data-file region is held so that no add is half seen; with --json one object a
// record and no count.
int LIST(DRAM_FCB* fcb, const USERS_ARGS& args) {
    uint32_t count = 0;
    int status = FOR_EACH_RECORD(fcb, [&](const uint8_t* record, uint32_t number) {
        if (number > 1 && !args.TOOL.JSON) std::printf("\n");
        SHOW_RECORD(args.TOOL, record, number);
        count = number;
    });
    if (status != DONE) return status;
    if (!args.TOOL.JSON) std::printf("%s%u records\n", count > 0 ? "\n" : "", count);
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

// The options of the commands that take more than --file, each followed by a space.
const char ADD_OPTIONS[] =
    "--level --caller-no --upload-k --upload-files --download-k --download-files --banned --deleted --append ";
const char SET_OPTIONS[] =
    "--level --caller-no --upload-k --upload-files --download-k --download-files --banned --not-banned ";
const char IMPORT_OPTIONS[] = "--append ";

// The typed NAME as the host stores it: in code page 437 (unless --raw), so that it
// is stored and looked up as the host's own programs write it.
int PREPARE_NAME(USERS_ARGS* args) {
    std::string stored;
    std::string why;
    if (!STORED_TEXT(args->TOOL, args->POSITIONAL[1], stored, why)) return BAD(why);
    args->POSITIONAL[1] = stored;
    return 0;
}

// set changes at least one field.
int PREPARE_SET(USERS_ARGS* args) {
    return args->USER.GIVEN.empty() ? BAD("users set needs a field to change") : PREPARE_NAME(args);
}

struct USERS_SUBCOMMAND {
    const char* NAME;
    size_t POSITIONAL;   // DIR included
    const char* OPTIONS;
    bool READS_ONLY;     // the pair may be opened for reading when it cannot be written
    int (*RUN)(DRAM_FCB* fcb, const USERS_ARGS& args);   // null: create
    int (*PREPARE)(USERS_ARGS* args);   // before the pair is opened: 0, or the status
};

const USERS_SUBCOMMAND SUBCOMMANDS[] = {
    {"create", 1, "", false, nullptr, nullptr},
    {"add", 2, ADD_OPTIONS, false, ADD, PREPARE_NAME},
    {"set", 2, SET_OPTIONS, false, SET, PREPARE_SET},
    {"show", 2, "", true, SHOW, PREPARE_NAME},
    {"find", 3, "", true, FIND, nullptr},
    {"delete", 2, "", false, DELETE, PREPARE_NAME},
    {"undelete", 2, "", false, UNDELETE, PREPARE_NAME},
    {"reorg", 1, "", false, REORG, nullptr},
    {"list", 1, "", true, LIST, nullptr},
    {"check", 1, "", true, CHECK, nullptr},
    {"import", 2, IMPORT_OPTIONS, false, IMPORT, READ_IMPORT},
    {"export", 1, "", true, EXPORT, nullptr},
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

int RUN_USERS_COMMAND(const TOOL_RUN& tool, const std::vector<std::string>& words) {
    if (words.empty()) return BAD("users needs a command");
    const USERS_SUBCOMMAND* command = nullptr;
    for (const USERS_SUBCOMMAND& c : SUBCOMMANDS) {
        if (words[0] == c.NAME) command = &c;
    }
    if (command == nullptr) return BAD("unknown users command " + SHOWN_TEXT(words[0]));
    USERS_ARGS args(tool);
    std::vector<std::string> rest(words.begin() + 1, words.end());
    if (int status = PARSE_ARGS(rest, command->OPTIONS, &args); status != 0) return status;
    if (args.POSITIONAL.size() != command->POSITIONAL) {
        return BAD("wrong number of arguments for users " + words[0]);
    }
    if (args.POSITIONAL[0].size() > MOST_DIR_LENGTH) return BAD("DIR has at most 78 characters");
    if (command->PREPARE != nullptr) {
        if (int status = command->PREPARE(&args); status != 0) return status;
    }
    return RUN_ON_PAIR(*command, args);
}
