// memotool users import: one add per line of a CSV file, with the pair opened once;
// users export: every record of the data file as a line of the same CSV.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "host/text_blocks.h"
#include "host/text_limits.h"
#include "memotool/command_status.h"
#include "memotool/csv_fields.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"
#include "host/whole_write.h"
#include "platform/dos_console.h"
#include "platform/ascii_case.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "support/byte_image.h"

namespace {

const char* const import_columns[] = {"name",       "level",          "caller-no", "upload-k", "upload-files",
                                      "download-k", "download-files", "banned",    "deleted"};

// The import's columns, in their order, each after SEPARATOR but the first.
std::string columns_listed(const char* separator) {
    std::string listed;
    for (const char* column : import_columns) listed += std::string(listed.empty() ? "" : separator) + column;
    return listed;
}

// An import of more lines than this shows its progress on a terminal.
constexpr size_t long_import_lines = 1000;

// The progress bar of a long import on standard error: one line redrawn whenever
// the share done grows by a percent, ended by a line end before the summary.
class ProgressBar {
public:
    explicit ProgressBar(size_t total)
        : total_(total), shown_(total > long_import_lines && con_is_terminal(STDERR_FILENO)) {}
    void at(size_t done) {
        size_t percent = done * 100 / total_;
        if (!shown_ || (drawn_ && percent == percent_)) return;
        percent_ = percent;
        drawn_ = true;
        std::fprintf(stderr, "\rimporting: %zu/%zu lines (%zu%%)", done, total_, percent);
    }
    // Clears the bar's line for a line of its own; the next AT draws the bar again.
    void make_room() {
        if (drawn_) std::fputs("\r\x1b[K", stderr);
        drawn_ = false;
    }
    void end() {
        if (!shown_) return;
        drawn_ = false;
        at(total_);
        std::fputs("\n", stderr);
    }

private:
    size_t total_;
    bool shown_;
    bool drawn_ = false;
    size_t percent_ = 0;
};

bool is_flag_column(const std::string& column) { return column == "banned" || column == "deleted"; }

// The column that a rejects file adds, which an import of it passes over.
constexpr char reason_column[] = "reason";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A header's column name as import matches it: without blanks around it, in lower case.
std::string column_key(const std::string& name) {
    size_t first = 0;
    size_t end = name.size();
    while (first < end && is_blank(name[first])) ++first;
    while (end > first && is_blank(name[end - 1])) --end;
    std::string key = name.substr(first, end - first);
    for (char& c : key) c = ascii_lower(c);
    return key;
}

// The TYPED name of a line as the host stores it, into NAME: an empty text, or why it
// is refused. Blanks around it are refused, or taken off with --trim (a stored blank
// makes a name that nobody types); with --transliterate a character that code page 437
// lacks is stored as iconv's nearest, and TOLD says so.
std::string imported_name(const UsersArgs& args, std::string typed, std::string* name, std::string* told) {
    const bool padded = !typed.empty() && (is_blank(typed.front()) || is_blank(typed.back()));
    if (padded && args.import.trim) {
        typed.erase(0, typed.find_first_not_of(" \t"));
        typed.erase(typed.find_last_not_of(" \t") + 1);
    }
    std::string why;
    if (!stored_text(args.tool, typed, *name, why)) {
        if (!args.import.transliterate || args.tool.raw || !args.tool.terminal.transliterated_to_cp437(typed, *name))
            return why;
        *told = shown_text(args.tool, *name) + " stored transliterated: " + why;
    }
    if (padded && !args.import.trim) {
        return "the name \"" + shown_text(args.tool, *name) + "\" has blanks around it (--trim takes them off)";
    }
    return "";
}

// One line's user into NAME (as the host stores it) and USER: an empty text, or why
// the line is refused. TOLD gets what became of the name, when it was changed.
std::string imported_user(const UsersArgs& args, const std::string& line, std::string* name, NewUser* user,
                          std::string* told) {
    const std::vector<std::string>& columns = args.columns;
    std::vector<std::string> fields;
    std::string why;
    if (!split_csv_line(line, fields, why)) return why;
    if (fields.size() != columns.size()) {
        return std::to_string(fields.size()) + " fields where the header has " + std::to_string(columns.size());
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& column = columns[i];
        const std::string& text = fields[i];
        if (column == "name") {
            if (std::string refused = imported_name(args, text, name, told); !refused.empty()) return refused;
        } else if (column == reason_column) {
            continue;
        } else if (is_flag_column(column)) {
            bool flag;
            if (!parse_flag(text, &flag)) return column + " takes yes or no";
            set_user_flag(column == "banned" ? USER_BANNED : USER_DELETED, flag, user);
        } else if (!text.empty()) {
            if (std::string refused = set_add_field(column, &text, column, user); !refused.empty()) return refused;
        }
    }
    return name_fits(*name) ? "" : name_lengths;
}

// The refusals after which no later line could be added either: the import stops.
bool stops_import(DramRefusal why) {
    return why == dram_refusal_not_locked || why == dram_refusal_not_read || why == dram_refusal_not_written ||
           why == dram_refusal_damaged;
}

void report_line(ProgressBar& bar, size_t number, const std::string& why) {
    bar.make_room();
    std::fprintf(stderr, "memotool: line %zu: %s\n", number, why.c_str());
}

// The refused lines as a CSV file that import takes again once they are mended: the
// header's columns (without a reason column of its own), then each line's fields with
// the reason after them. A line that cannot be split keeps its text.
class Rejects {
public:
    explicit Rejects(const std::vector<std::string>& columns) {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] != reason_column) kept_.push_back(i);
        for (size_t i : kept_) text_ += columns[i] + ",";
        text_ += std::string(reason_column) + "\n";
    }
    void add(const std::string& line, const std::string& why) {
        std::vector<std::string> fields;
        std::string split_why;
        if (!split_csv_line(line, fields, split_why) || fields.size() <= kept_.back()) {
            text_ += line + "," + csv_field(why) + "\n";
            return;
        }
        for (size_t i : kept_) text_ += csv_field(fields[i]) + ",";
        text_ += csv_field(why) + "\n";
    }
    // Writes the file anew: false when it cannot be written whole.
    bool write(const std::string& path) const {
        int handle = dos_create(path);
        if (handle < 0) return false;
        bool whole = write_whole(handle, text_);
        return dos_close(handle) == 0 && whole;
    }

private:
    std::vector<size_t> kept_;
    std::string text_;
};

// A name as the record manager compares keys: a-z in upper case.
std::string name_key(std::string name) {
    for (char& c : name) c = ascii_upper(c);
    return name;
}

// A dry run's add of NAME (the line LINE): refused as the add would be when a live
// record holds the name, or an earlier line of the file adds it. Nothing is written.
std::string dry_add(DramFcb* fcb, const std::string& name, size_t line, std::map<std::string, size_t>& planned,
                    const std::string& shown) {
    set_key(fcb, name);
    if (DRAM(dram_code_read, fcb) >= 0 && fcb->IDX_REC->HASH_DEL_FLG == 0) {
        fcb->refusal = dram_refusal_key_held;
        return add_refusal(fcb, shown);
    }
    auto [earlier, first] = planned.emplace(name_key(name), line);
    return first ? "" : shown + " is added by line " + std::to_string(earlier->second) + " already";
}

// A text field of the record: up to its first zero byte, or all WIDTH bytes.
std::string field_text(const uint8_t* field, int width) { return std::string(field, field + field_length(field, width)); }

// The stored NAME in the terminal's character set, as import reads it back (as it is
// with --raw). False when the character set lacks one of its characters: NAME then
// keeps the stored bytes that it lacks.
bool terminal_name(const ToolRun& tool, std::string& name) {
    if (tool.raw) return true;
    std::string typed;
    bool whole = true;
    for (char c : name) {
        const auto b = static_cast<uint8_t>(c);
        const std::string& form = tool.terminal.from_cp437(b);
        if (b >= 0x80 && form.empty()) whole = false;
        typed += b < 0x80 || form.empty() ? std::string(1, c) : form;
    }
    name = typed;
    return whole;
}

// One record as a line of the import's columns, in their order; NAME is its name as
// the line holds it.
std::string exported_line(const uint8_t* rec, const std::string& name) {
    std::vector<std::string> fields = {name, field_text(rec + NF_PRIVEL, 1)};
    for (const UserNumberField& n : user_numbers) fields.push_back(std::to_string(number_at(rec, n.span)));
    fields.push_back(rec[USER_BANNED] != 0 ? "yes" : "no");
    fields.push_back(rec[USER_DELETED] != 0 ? "yes" : "no");
    std::string line;
    for (const std::string& field : fields) line.append(line.empty() ? "" : ",").append(csv_field(field));
    return line;
}

}  // namespace

// Reads the file (or standard input for "-") and checks its header before the pair
// is opened: 0, or the status of bad arguments (or of a file that cannot be read).
int read_import(UsersArgs* args) {
    const std::string& file = args->positional[1];
    std::string text;
    // Bounded as the host's texts are, so that a pipe that never ends takes no memory
    // without bound.
    bool read = file == "-" ? read_rest(0, text, -1, users_import_most_bytes)
                            : read_whole_file(file, text, users_import_most_bytes);
    if (!read) {
        return fail("cannot read " + shown_path(file) + (dos_open_cause() == DosOpenCause::too_large ? ": too large" : ""));
    }
    // A spreadsheet may begin its file with the UTF-8 byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    args->lines = csv_lines(text);
    std::string why;
    if (args->lines.empty()) return bad(shown_path(file) + " has no header line");
    if (!split_csv_line(args->lines[0], args->columns, why)) return bad("line 1: " + why);
    const std::string& header = args->lines[0];
    if (args->columns.size() == 1 && header.find_first_of(";\t") != std::string::npos) {
        return bad("the header is split by " + std::string(header.find(';') != std::string::npos ? "';'" : "tabs") +
                   ", not by commas: save the file as comma-separated values (CSV), or change its separators to "
                   "commas");
    }
    for (std::string& column : args->columns) column = column_key(column);
    for (size_t i = 0; i < args->columns.size(); ++i) {
        const std::string& column = args->columns[i];
        if (column != reason_column &&
            std::find(std::begin(import_columns), std::end(import_columns), column) == std::end(import_columns)) {
            return bad("unknown column " + shown_text(column) + " (the columns are " + columns_listed(", ") + ")");
        }
        if (std::find(args->columns.begin(), args->columns.begin() + static_cast<long>(i), column) !=
            args->columns.begin() + static_cast<long>(i)) {
            return bad("column " + column + " is named twice");
        }
    }
    if (std::find(args->columns.begin(), args->columns.end(), "name") == args->columns.end()) {
        return bad("the header has no name column");
    }
    return 0;
}

// Every line after the header added as users add adds one (appended with --append);
// a refused line is reported on standard error, kept for --rejects, and the import
// goes on. An empty line is passed over. A dry run makes every check but writes
// nothing to the pair.
int import(DramFcb* fcb, const UsersArgs& args) {
    const ImportOptions& options = args.import;
    uint32_t added = 0;
    uint32_t refused = 0;
    ProgressBar bar(args.lines.size() - 1);
    Rejects rejects(args.columns);
    std::map<std::string, size_t> planned;
    for (size_t i = 1; i < args.lines.size(); ++i) {
        bar.at(i - 1);
        const std::string& line = args.lines[i];
        if (line.empty()) continue;
        std::string name;
        std::string told;
        NewUser user;
        user.append = args.user.append;
        std::string why = imported_user(args, line, &name, &user, &told);
        if (!told.empty()) report_line(bar, i + 1, told);
        const bool checked = why.empty();
        if (checked) {
            const std::string shown = shown_text(args.tool, name);
            if (options.dry_run) why = dry_add(fcb, name, i + 1, planned, shown);
            else if (add_user_record(fcb, name, user) != 0) why = add_refusal(fcb, shown);
        }
        if (why.empty()) {
            ++added;
            continue;
        }
        ++refused;
        report_line(bar, i + 1, why);
        rejects.add(line, why);
        if (checked && !options.dry_run && stops_import(static_cast<DramRefusal>(fcb->refusal))) {
            report_line(bar, i + 1, "the import stops here");
            for (size_t rest = i + 1; rest < args.lines.size(); ++rest)
                if (!args.lines[rest].empty()) rejects.add(args.lines[rest], "not read: the import stopped before it");
            break;
        }
    }
    bar.end();
    if (!options.rejects.empty() && !rejects.write(options.rejects)) {
        fail("cannot write the refused lines to " + shown_path(options.rejects));
        refused = std::max(refused, 1u);
    }
    const std::string& file = args.positional[1];
    std::printf("imported %s: %u added, %u refused%s\n", file == "-" ? "standard input" : shown_path(file).c_str(),
                added, refused, options.dry_run ? " (a dry run: nothing written)" : "");
    return refused == 0 ? done : not_done;
}

// The header of every import column, then every record after the filler in the
// order of the data file, the deleted ones too, read while the data-file region is
// held so that no add is half seen. Imported with --append into an empty pair, the
// lines give back every record at its number. A name that the terminal's character
// set cannot write is written as stored and told. With --json one object a record,
// as list --json writes them.
int export_users(DramFcb* fcb, const UsersArgs& args) {
    if (args.tool.json) return for_each_record(fcb, [&](const uint8_t* rec, uint32_t number) {
        show_record(args.tool, rec, number);
    });
    std::string csv = columns_listed(",") + "\n";
    std::vector<std::string> untold;
    int status = for_each_record(fcb, [&](const uint8_t* rec, uint32_t number) {
        std::string name = field_text(rec + USER_NAME, user_name_size);
        if (!terminal_name(args.tool, name)) {
            untold.push_back("record " + std::to_string(number) + ": " + args.tool.terminal.charset() +
                             " has no form of the name " + shown_field(rec + USER_NAME, user_name_size) +
                             ": its bytes are written as stored (--raw writes every name so)");
        }
        csv += exported_line(rec, name) + "\n";
    });
    if (status != done) return status;
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    for (const std::string& why : untold) fail(why);
    return untold.empty() ? done : not_done;
}
