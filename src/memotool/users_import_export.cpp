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

const char* const IMPORT_COLUMNS[] = {"name",       "level",          "caller-no", "upload-k", "upload-files",
                                      "download-k", "download-files", "banned",    "deleted"};

// The import's columns, in their order, each after SEPARATOR but the first.
std::string COLUMNS_LISTED(const char* separator) {
    std::string listed;
    for (const char* column : IMPORT_COLUMNS) listed += std::string(listed.empty() ? "" : separator) + column;
    return listed;
}

// An import of more lines than this shows its progress on a terminal.
constexpr size_t LONG_IMPORT_LINES = 1000;

// The progress bar of a long import on standard error: one line redrawn whenever
// the share done grows by a percent, ended by a line end before the summary.
class PROGRESS_BAR {
public:
    explicit PROGRESS_BAR(size_t total)
        : total_(total), shown_(total > LONG_IMPORT_LINES && CON_IS_TERMINAL(STDERR_FILENO)) {}
    void AT(size_t done) {
        size_t percent = done * 100 / total_;
        if (!shown_ || (drawn_ && percent == percent_)) return;
        percent_ = percent;
        drawn_ = true;
        std::fprintf(stderr, "\rimporting: %zu/%zu lines (%zu%%)", done, total_, percent);
    }
    // Clears the bar's line for a line of its own; the next AT draws the bar again.
    void MAKE_ROOM() {
        if (drawn_) std::fputs("\r\x1b[K", stderr);
        drawn_ = false;
    }
    void END() {
        if (!shown_) return;
        drawn_ = false;
        AT(total_);
        std::fputs("\n", stderr);
    }

private:
    size_t total_;
    bool shown_;
    bool drawn_ = false;
    size_t percent_ = 0;
};

bool IS_FLAG_COLUMN(const std::string& column) { return column == "banned" || column == "deleted"; }

// One line's user into NAME (as the host stores it) and USER: an empty text, or why
// the line is refused.
std::string IMPORTED_USER(const USERS_ARGS& args, const std::string& line, std::string* name, NEW_USER* user) {
    const std::vector<std::string>& columns = args.COLUMNS;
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
            if (!STORED_TEXT(args.TOOL, text, *name, why)) return why;
        } else if (IS_FLAG_COLUMN(column)) {
            bool flag;
            if (!PARSE_FLAG(text, &flag)) return column + " takes yes or no";
            SET_USER_FLAG(column == "banned" ? USER_BANNED : USER_DELETED, flag, user);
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

void REPORT_LINE(PROGRESS_BAR& bar, size_t number, const std::string& why) {
    bar.MAKE_ROOM();
    std::fprintf(stderr, "memotool: line %zu: %s\n", number, why.c_str());
}

// A text field of the record: up to its first zero byte, or all WIDTH bytes.
std::string FIELD_TEXT(const uint8_t* field, int width) { return std::string(field, field + FIELD_LENGTH(field, width)); }

// The stored NAME in the terminal's character set, as import reads it back (as it is
// with --raw). False when the character set lacks one of its characters: NAME then
// keeps the stored bytes that it lacks.
bool TERMINAL_NAME(const TOOL_RUN& tool, std::string& name) {
    if (tool.RAW) return true;
    std::string typed;
    bool whole = true;
    for (char c : name) {
        const auto b = static_cast<uint8_t>(c);
        const std::string& form = tool.TERMINAL.FROM_CP437(b);
        if (b >= 0x80 && form.empty()) whole = false;
        typed += b < 0x80 || form.empty() ? std::string(1, c) : form;
    }
    name = typed;
    return whole;
}

// One record as a line of the import's columns, in their order; NAME is its name as
// the line holds it.
std::string EXPORTED_LINE(const uint8_t* rec, const std::string& name) {
    std::vector<std::string> fields = {name, FIELD_TEXT(rec + NF_PRIVEL, 1)};
    for (const USER_NUMBER_FIELD& n : USER_NUMBERS) fields.push_back(std::to_string(NUMBER_AT(rec, n.SPAN)));
    fields.push_back(rec[USER_BANNED] != 0 ? "yes" : "no");
    fields.push_back(rec[USER_DELETED] != 0 ? "yes" : "no");
    std::string line;
    for (const std::string& field : fields) line.append(line.empty() ? "" : ",").append(CSV_FIELD(field));
    return line;
}

}  // namespace

// Reads the file (or standard input for "-") and checks its header before the pair
// is opened: 0, or the status of bad arguments (or of a file that cannot be read).
int READ_IMPORT(USERS_ARGS* args) {
    const std::string& file = args->POSITIONAL[1];
    std::string text;
    bool read = file == "-" ? READ_REST(0, text) : READ_WHOLE_FILE(file, text);
    if (!read) return FAIL("cannot read " + SHOWN_PATH(file));
    // A spreadsheet may begin its file with the UTF-8 byte order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    args->LINES = CSV_LINES(text);
    std::string why;
    if (args->LINES.empty()) return BAD(SHOWN_PATH(file) + " has no header line");
    if (!SPLIT_CSV_LINE(args->LINES[0], args->COLUMNS, why)) return BAD("line 1: " + why);
    for (size_t i = 0; i < args->COLUMNS.size(); ++i) {
        const std::string& column = args->COLUMNS[i];
        if (std::find(std::begin(IMPORT_COLUMNS), std::end(IMPORT_COLUMNS), column) == std::end(IMPORT_COLUMNS)) {
            return BAD("unknown column " + SHOWN_TEXT(column) + " (the columns are " + COLUMNS_LISTED(", ") + ")");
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

// Every line after the header added as users add adds one (appended with --append);
// a refused line is reported on standard error and the import goes on. An empty line
// is passed over.
int IMPORT(DRAM_FCB* fcb, const USERS_ARGS& args) {
    uint32_t added = 0;
    uint32_t refused = 0;
    PROGRESS_BAR bar(args.LINES.size() - 1);
    for (size_t i = 1; i < args.LINES.size(); ++i) {
        bar.AT(i - 1);
        if (args.LINES[i].empty()) continue;
        std::string name;
        NEW_USER user;
        user.APPEND = args.USER.APPEND;
        std::string why = IMPORTED_USER(args, args.LINES[i], &name, &user);
        if (why.empty() && ADD_USER_RECORD(fcb, name, user) == 0) {
            ++added;
            continue;
        }
        ++refused;
        REPORT_LINE(bar, i + 1, why.empty() ? ADD_REFUSAL(fcb, SHOWN_TEXT(args.TOOL, name)) : why);
        if (why.empty() && STOPS_IMPORT(static_cast<DRAM_REFUSAL>(fcb->REFUSAL))) {
            REPORT_LINE(bar, i + 1, "the import stops here");
            break;
        }
    }
    bar.END();
    const std::string& file = args.POSITIONAL[1];
    std::printf("imported %s: %u added, %u refused\n", file == "-" ? "standard input" : SHOWN_PATH(file).c_str(),
                added, refused);
    return refused == 0 ? DONE : NOT_DONE;
}

// The header of every import column, then every record after the filler in the
// order of the data file, the deleted ones too, read while the data-file region is
// held so that no add is half seen. Imported with --append into an empty pair, the
// lines give back every record at its number. A name that the terminal's character
// set cannot write is written as stored and told.
int EXPORT(DRAM_FCB* fcb, const USERS_ARGS& args) {
    std::string csv = COLUMNS_LISTED(",") + "\n";
    std::vector<std::string> untold;
    int status = FOR_EACH_RECORD(fcb, [&](const uint8_t* rec, uint32_t number) {
        std::string name = FIELD_TEXT(rec + USER_NAME, USER_NAME_SIZE);
        if (!TERMINAL_NAME(args.TOOL, name)) {
            untold.push_back("record " + std::to_string(number) + ": " + args.TOOL.TERMINAL.CHARSET() +
                             " has no form of the name " + SHOWN_FIELD(rec + USER_NAME, USER_NAME_SIZE) +
                             ": its bytes are written as stored (--raw writes every name so)");
        }
        csv += EXPORTED_LINE(rec, name) + "\n";
    });
    if (status != DONE) return status;
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    for (const std::string& why : untold) FAIL(why);
    return untold.empty() ? DONE : NOT_DONE;
}
