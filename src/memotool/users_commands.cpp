// memotool users create|add|show|find|delete|undelete|reorg|list|check: one record
// manager operation per command on the pair DIR\_USER.CTL / DIR\_USER.IDX (or the
// pair --file names); set, import and export are in files of their own.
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
#include "dram/user_file.h"
#include "memotool/command_status.h"
#include "memotool/json_text.h"
#include "memotool/lock_wait_notice.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"
#include "support/byte_image.h"
#include "dram/user_record.h"

namespace {

constexpr size_t most_dir_length = 78;        // room for the separator in DRAM_PATH
constexpr size_t most_file_length = 15;       // DRAM_FNAME

// The options that are flags; every other option takes a value.
bool takes_value(const std::string& option) {
    return !lists_word("--banned --not-banned --deleted --append --long --dry-run --transliterate --trim", option);
}

// One option that the command accepts, with its VALUE (null for a flag), into ARGS:
// 0, or the status of bad arguments.
int take_option(const std::string& word, const std::string* value, UsersArgs* args) {
    if (word == "--file") {
        if (value == nullptr || value->empty() || value->size() > most_file_length) {
            return bad("--file takes a base name of 1 to 15 characters");
        }
        args->file = *value;
    } else if (word == "--banned" || word == "--not-banned") {
        set_user_flag(USER_BANNED, word == "--banned", &args->user);
    } else if (word == "--deleted") {
        set_user_flag(USER_DELETED, true, &args->user);
    } else if (word == "--append") {
        args->user.append = true;
    } else if (word == "--long") {
        args->long_listing = true;
    } else if (word == "--dry-run") {
        args->import.dry_run = true;
    } else if (word == "--trim") {
        args->import.trim = true;
    } else if (word == "--transliterate") {
        args->import.transliterate = true;
    } else if (word == "--rejects") {
        if (value == nullptr || value->empty()) return bad("--rejects takes a FILE");
        args->import.rejects = *value;
    } else if (std::string why = set_add_field(word.substr(2), value, word, &args->user); !why.empty()) {
        return bad(why);
    }
    return 0;
}

// Splits WORDS (after the command) into DIR, the command's arguments and the options
// of OPTIONS (--file is every command's).
int parse_args(const std::vector<std::string>& words, std::string_view options, UsersArgs* args) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0) {
            args->positional.push_back(word);
            continue;
        }
        if (word != "--file" && !lists_word(options, word)) return bad("unknown option " + word);
        const std::string* value = nullptr;
        if (takes_value(word) && i + 1 < words.size()) value = &words[++i];
        if (int status = take_option(word, value, args); status != 0) return status;
    }
    return 0;
}

// One record as a JSON object, the members named as show's labels.
void show_json_record(const ToolRun& tool, const uint8_t* rec, uint32_t number) {
    JsonObject object;
    object.add_number("record", number)
        .add_json("name", json_stored_field(tool, rec + USER_NAME, user_name_size))
        .add_json("level", json_stored_field(tool, rec + NF_PRIVEL, 1));   // "" for none
    for (const ShownCount& count : shown_counts(rec)) object.add_number(count.name, count.value);
    object.add_bool("deleted", rec[USER_DELETED] != 0).add_bool("banned", rec[USER_BANNED] != 0);
    std::printf("%s\n", object.line().c_str());
}

void show_line(const std::string& label, const std::string& value) {
    std::printf("%-16s%s\n", (label + ":").c_str(), value.c_str());
}

}  // namespace

// One record as a block of labelled lines (the hash after the caller number, by
// which the host finds the record), or with --json as one object.
void show_record(const ToolRun& tool, const uint8_t* rec, uint32_t number) {
    if (tool.json) return show_json_record(tool, rec, number);
    show_line("record", std::to_string(number));
    show_line("name", shown_field(tool, rec + USER_NAME, user_name_size));
    show_line("level", shown_bytes(tool, rec + NF_PRIVEL, 1));
    for (const ShownCount& count : shown_counts(rec)) show_line(count.name, std::to_string(count.value));
    show_line("deleted", rec[USER_DELETED] != 0 ? "yes" : "no");
    show_line("banned", rec[USER_BANNED] != 0 ? "yes" : "no");
}

namespace {

int add(DramFcb* fcb, const UsersArgs& args) {
    const std::string& name = args.positional[1];
    if (!name_fits(name)) return bad(name_lengths);
    if (add_user_record(fcb, name, args.user) == 0) {
        std::printf("added %s as record %u\n", shown_text(args.tool, name).c_str(),
                    fcb->DATFPOS / user_record_size);
        return done;
    }
    return fail(add_refusal(fcb, shown_text(args.tool, name)));
}

int show(DramFcb* fcb, const UsersArgs& args) {
    const std::string& name = args.positional[1];
    set_key(fcb, name);
    if (DRAM(dram_code_read, fcb) < 0) return not_found(fcb, "no record named " + shown_text(args.tool, name));
    show_record(args.tool, fcb->USER_REC, fcb->IDX_REC->HASH_PTR);
    return done;
}

int find(DramFcb* fcb, const UsersArgs& args) {
    uint32_t hash;
    uint32_t caller_no;
    if (!parse_number(args.positional[1], 0xFFFFu, NumberForm::decimal_or_hex, hash)) {
        return bad("bad hash " + args.positional[1]);
    }
    if (!parse_number(args.positional[2], 0xFFFFFFFFu, NumberForm::decimal_or_hex, caller_no)) {
        return bad("bad caller number " + args.positional[2]);
    }
    fcb->HASH_KEY = static_cast<uint16_t>(hash);
    fcb->BINARY_KEY = caller_no;
    if (DRAM(dram_code_read_by_hash, fcb) < 0) {
        return not_found(fcb, "no record with hash " + args.positional[1] + " and caller number " +
                    args.positional[2]);
    }
    show_record(args.tool, fcb->USER_REC, fcb->IDX_REC->HASH_PTR);
    return done;
}

std::string no_record_named(const UsersArgs& args) {
    return "no record named " + shown_text(args.tool, args.positional[1]) + " (or it could not be written)";
}

// Reads the record NAME first: true when its record and its own entry both read as
// DELETED already, so that a delete or undelete would change nothing (a record and
// entry that disagree, as a command killed between its two writes leaves them, are
// still to be finished). False too when it reads no record: FOUND says so.
bool marked_already(DramFcb* fcb, const UsersArgs& args, bool deleted, bool* found) {
    set_key(fcb, args.positional[1]);
    *found = DRAM(dram_code_read, fcb) >= 0;
    if (!*found || fcb->IDX_REC->HASH_RE_USED != 0) return false;
    return (fcb->USER_REC[USER_DELETED] != 0) == deleted && (fcb->IDX_REC->HASH_DEL_FLG != 0) == deleted;
}

int delete_user(DramFcb* fcb, const UsersArgs& args) {
    const std::string name = shown_text(args.tool, args.positional[1]);
    bool found;
    if (marked_already(fcb, args, true, &found)) {
        return fail(name + " is deleted already (record " + std::to_string(fcb->IDX_REC->HASH_PTR) +
                    "): nothing changed");
    }
    if (!found) return not_found(fcb, no_record_named(args));
    int16_t result = DRAM(dram_code_delete, fcb);
    // A banned user's record stays, so that the ban holds: a deleted record's name can
    // be added again.
    if (result == 1) {
        return fail(name + " is banned: the record is not deleted; lift the ban first with memotool users set "
                           "DIR NAME --not-banned");
    }
    if (result != 0) return not_found(fcb, no_record_named(args));
    std::printf("deleted %s (record %u)\n", name.c_str(), fcb->IDX_REC->HASH_PTR);
    return done;
}

int undelete(DramFcb* fcb, const UsersArgs& args) {
    const std::string name = shown_text(args.tool, args.positional[1]);
    bool found;
    if (marked_already(fcb, args, false, &found)) {
        return fail(name + " is not deleted (record " + std::to_string(fcb->IDX_REC->HASH_PTR) +
                    "): nothing changed");
    }
    if (!found || DRAM(dram_code_undelete, fcb) != 0) return not_found(fcb, no_record_named(args));
    std::printf("restored %s (record %u)\n", name.c_str(), fcb->IDX_REC->HASH_PTR);
    return done;
}

int reorg(DramFcb* fcb, const UsersArgs&) {
    if (DRAM(dram_code_reorg, fcb) != 0) {
        return fail("cannot reorganise " + pair_name(fcb) +
                    ".IDX: the pair could not be locked or the new index could not be written");
    }
    std::printf("reorganised %s.IDX; the old index is %s.BAK\n", pair_name(fcb).c_str(),
                pair_name(fcb).c_str());
    return done;
}

// The records as show's blocks, one after the other, then their count.
int list_blocks(DramFcb* fcb, const UsersArgs& args) {
    uint32_t count = 0;
    int status = for_each_record(fcb, [&](const uint8_t* record, uint32_t number) {
        if (number > 1 && !args.tool.json) std::printf("\n");
        show_record(args.tool, record, number);
        count = number;
    });
    if (status != done) return status;
    if (!args.tool.json) std::printf("%s%u records\n", count > 0 ? "\n" : "", count);
    return done;
}

// One line of the table: the record's number, its deleted and banned marks and its
// level, the name as wide as the longest, then the counts right-aligned under their
// headings (the hash after the caller number, as show has it).
struct UserLine {
    std::string head;
    std::string name;
    std::vector<std::string> counts;
};

UserLine user_line(const ToolRun& tool, const uint8_t* rec, uint32_t number) {
    char head[32];
    std::snprintf(head, sizeof head, "%6u %c %c ", number, rec[USER_DELETED] != 0 ? 'D' : '-',
                  rec[USER_BANNED] != 0 ? 'B' : '-');
    UserLine line{head + column(tool, shown_field(tool, rec + NF_PRIVEL, 1), 3),
                  shown_field(tool, rec + USER_NAME, user_name_size), {}};
    for (const ShownCount& count : shown_counts(rec)) line.counts.push_back(std::to_string(count.value));
    return line;
}

void print_user_table(const ToolRun& tool, const std::vector<UserLine>& lines) {
    size_t name_width = 0;
    std::vector<size_t> widths(lines[0].counts.size(), 0);
    for (const UserLine& line : lines) {
        name_width = std::max(name_width, shown_width(tool, line.name));
        for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], line.counts[c].size());
    }
    for (const UserLine& line : lines) {
        std::string text = line.head + column(tool, line.name, name_width);
        for (size_t c = 0; c < widths.size(); ++c)
            text += std::string(widths[c] + 2 - line.counts[c].size(), ' ') + line.counts[c];
        std::printf("%s\n", text.c_str());
    }
}

// Every record after the filler, in the order of the data file, read while the
// data-file region is held so that no add is half seen: a table, a line a record;
// with --long show's blocks and their count; with --json one object a record.
int list(DramFcb* fcb, const UsersArgs& args) {
    if (args.long_listing || args.tool.json) return list_blocks(fcb, args);
    std::vector<UserLine> lines = {
        {"RECORD D B LV ", "NAME", {"CALLER-NO", "HASH", "UPLOAD-K", "UPLOAD-FILES", "DOWNLOAD-K", "DOWNLOAD-FILES"}}};
    int status = for_each_record(fcb, [&](const uint8_t* record, uint32_t number) {
        lines.push_back(user_line(args.tool, record, number));
    });
    if (status != done) return status;
    print_user_table(args.tool, lines);
    return done;
}

std::string counted(uint32_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The check as one JSON object: the pair, whether it is sound, its counts and its problems.
int check_json(const DramFcb* fcb, const PairCheck& check) {
    JsonObject object;
    object.add_text("pair", pair_name(fcb))
        .add_bool("sound", check.problems.empty())
        .add_number("records", check.records)
        .add_number("live", check.live)
        .add_number("deleted", check.deleted)
        .add_number("slots", check.slots)
        .add_json("problems", json_array(check.problems));
    std::printf("%s\n", object.line().c_str());
    return check.problems.empty() ? done : not_done;
}

// The pair checked under its regions: one "sound:" line, or one line per problem.
int check(DramFcb* fcb, const UsersArgs& args) {
    PairCheck check = check_pair(fcb);
    if (args.tool.json) return check_json(fcb, check);
    for (const std::string& line : check.problems) std::printf("%s\n", line.c_str());
    if (!check.problems.empty()) return not_done;
    std::printf("sound: %s (%u live, %u deleted) in %s.CTL, %s in %s.IDX\n",
                counted(check.records, "record").c_str(), check.live, check.deleted, pair_name(fcb).c_str(),
                counted(check.slots, "slot").c_str(), pair_name(fcb).c_str());
    return done;
}

// The typed NAME as the host stores it: in code page 437 (unless --raw), so that it
// is stored and looked up as the host's own programs write it.
int prepare_name(UsersArgs* args) {
    std::string stored;
    std::string why;
    if (!stored_text(args->tool, args->positional[1], stored, why)) return bad(why);
    args->positional[1] = stored;
    return 0;
}

// set changes at least one field.
int prepare_set(UsersArgs* args) {
    return args->user.given.empty() ? bad("users set needs a field to change") : prepare_name(args);
}

// What the dispatch needs of a command besides its row.
struct UsersStep {
    int (*run)(DramFcb* fcb, const UsersArgs& args);   // null: create
    int (*prepare)(UsersArgs* args);   // before the pair is opened: 0, or the status
    bool reads_only;   // the pair may be opened for reading when it cannot be written
    bool by_name;      // looks the record up by NAME, which the record manager's key must hold
};

const char add_options[] =
    "--level --caller-no --upload-k --upload-files --download-k --download-files --banned --deleted --append";
const char set_options[] =
    "--level --caller-no --upload-k --upload-files --download-k --download-files --banned --not-banned";

const CommandRow<UsersStep> commands[] = {
    {"create", "DIR", "", {nullptr, nullptr, false, false}, ""},
    {"add",
     "DIR NAME [--level C] [--caller-no N] [--upload-k N]\n"
     "                [--upload-files N] [--download-k N] [--download-files N]\n"
     "                [--banned] [--deleted] [--append]",
     "", {add, prepare_name, false, false}, add_options},
    {"set",
     "DIR NAME [--level C] [--caller-no N] [--upload-k N]\n"
     "                [--upload-files N] [--download-k N] [--download-files N]\n"
     "                [--banned | --not-banned]",
     "", {set, prepare_set, false, true}, set_options},
    {"show", "DIR NAME", "", {show, prepare_name, true, true}, "--json"},
    {"find", "DIR HASH CALLER_NO", "", {find, nullptr, true, false}, "--json"},
    {"delete", "DIR NAME", "", {delete_user, prepare_name, false, true}, ""},
    {"undelete", "DIR NAME", "", {undelete, prepare_name, false, true}, ""},
    {"reorg", "DIR", "", {reorg, nullptr, false, false}, ""},
    {"list", "DIR [--long]", "   (a table; --long: show's blocks)", {list, nullptr, true, false}, "--long --json"},
    {"check", "DIR", "", {check, nullptr, true, false}, "--json"},
    {"import", "DIR FILE [--append] [--trim] [--transliterate]\n"
     "                [--rejects FILE] [--dry-run]",
     "   (FILE: CSV, a header of\n"
     "                add's long options without their dashes, then one user a line;\n"
     "                - for standard input)",
     {import, read_import, false, false}, "--append --trim --transliterate --rejects --dry-run"},
    {"export", "DIR", "   (the CSV that import reads, every record)", {export_users, nullptr, true, false},
     "--json"},
};

int create(DramFcb* fcb) {
    int16_t result = DRAM(dram_code_create, fcb);
    std::string pair = pair_name(fcb);
    if (result == 2) {
        return fail("cannot create " + pair + ".CTL and " + pair +
                    ".IDX: a file of the pair exists or the directory cannot be written");
    }
    if (result != 0) return fail("created " + pair + ".CTL and " + pair + ".IDX but cannot open them");
    std::printf("created %s.CTL and %s.IDX\n", pair.c_str(), pair.c_str());
    return done;
}

// Opens the pair (or creates it), runs the command and closes the pair again.
int run_on_pair(const UsersStep& command, const UsersArgs& args) {
    DramBlock block(ALLOCATE_FCB());
    if (!block) return fail("out of memory");
    DramFcb* fcb = block.get();
    describe_user_file(fcb, args.positional[0], args.file);
    fcb->RECORD_LOCKING = 1;
    fcb->lock_wait_notice = tell_lock_wait;
    fcb->open_for_reading = command.reads_only || args.import.dry_run ? 1 : 0;
    int status;
    if (command.run == nullptr) {
        status = create(fcb);
    } else if (DRAM(dram_code_open, fcb) != 0) {
        std::string pair = pair_name(fcb);
        status = fail(cannot_open(pair + ".CTL and " + pair + ".IDX", ": a file is missing or cannot be opened"));
    } else if (command.by_name && args.positional[1].size() > most_key_length) {
        status = bad("a name has at most 79 characters");
    } else if (std::string why = command.reads_only ? "" : pair_damage(fcb); !why.empty()) {
        status = fail(damaged_pair(fcb, why));
    } else {
        status = command.run(fcb, args);
    }
    return status;
}

}  // namespace

CommandTable users_table() {
    return table_of("users", commands, "--file",
                    "         (every users command takes --file NAME for a pair other than _USER)\n");
}

int run_users_command(const ToolRun& tool, const std::vector<std::string>& words) {
    if (words.empty()) return bad("users needs a command");
    const CommandRow<UsersStep>* command = row_named(commands, words[0]);
    if (command == nullptr) return bad("unknown users command " + shown_text(words[0]));
    UsersArgs args(tool);
    std::vector<std::string> rest(words.begin() + 1, words.end());
    if (int status = parse_args(rest, command->options, &args); status != 0) return status;
    if (args.positional.size() != argument_count(command->arguments)) {
        return bad("wrong number of arguments for users " + words[0]);
    }
    if (args.positional[0].size() > most_dir_length) return bad("DIR has at most 78 characters");
    if (command->run.prepare != nullptr) {
        if (int status = command->run.prepare(&args); status != 0) return status;
    }
    return run_on_pair(command->run, args);
}
