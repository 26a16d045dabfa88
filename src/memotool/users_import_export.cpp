// memotool users import: one add per line of a CSV file, with the pair opened once;
// users export: every record of the data file as a line of the same CSV.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/text_blocks.h"
#include "memotool/command_status.h"
#include "memotool/csv_fields.h"
#include "memotool/shown_text.h"
#include "memotool/users_shared.h"
#include "platform/dos_console.h"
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

// One line's user into NAME (as the host stores it) and USER: an empty text, or why
// the line is refused.
std::string imported_user(const UsersArgs& args, const std::string& line, std::string* name, NewUser* user) {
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
            if (!stored_text(args.tool, text, *name, why)) return why;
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
    return why == dram_refusal_not_locked || why == dram_refusal_not_read || why == dram_refusal_not_written;
}

void report_line(ProgressBar& bar, size_t number, const std::string& why) {
    bar.make_room();
    std::fprintf(stderr, "memotool: line %zu: %s\n", number, why.c_str());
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
    bool read = file == "-" ? read_rest(0, text) : read_whole_file(file, text);
    if (!read) return fail("cannot read " + shown_path(file));
    // A spreadsheet may begin its file with the UTF-8 byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    args->lines = csv_lines(text);
    std::string why;
    if (args->lines.empty()) return bad(shown_path(file) + " has no header line");
    if (!split_csv_line(args->lines[0], args->columns, why)) return bad("line 1: " + why);
    for (size_t i = 0; i < args->columns.size(); ++i) {
        const std::string& column = args->columns[i];
        if (std::find(std::begin(import_columns), std::end(import_columns), column) == std::end(import_columns)) {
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
// a refused line is reported on standard error and the import goes on. An empty line
// is passed over.
int import(DramFcb* fcb, const UsersArgs& args) {
    uint32_t added = 0;
    uint32_t refused = 0;
    ProgressBar bar(args.lines.size() - 1);
    for (size_t i = 1; i < args.lines.size(); ++i) {
        bar.at(i - 1);
        if (args.lines[i].empty()) continue;
        std::string name;
        NewUser user;
        user.append = args.user.append;
        std::string why = imported_user(args, args.lines[i], &name, &user);
        if (why.empty() && add_user_record(fcb, name, user) == 0) {
            ++added;
            continue;
        }
        ++refused;
        report_line(bar, i + 1, why.empty() ? add_refusal(fcb, shown_text(args.tool, name)) : why);
        if (why.empty() && stops_import(static_cast<DramRefusal>(fcb->refusal))) {
            report_line(bar, i + 1, "the import stops here");
            break;
        }
    }
    bar.end();
    const std::string& file = args.positional[1];
    std::printf("imported %s: %u added, %u refused\n", file == "-" ? "standard input" : shown_path(file).c_str(),
                added, refused);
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
