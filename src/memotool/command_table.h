// A memotool family's commands as one table: a row a command, with how it is typed
// (its name, its arguments as the usage shows them, a summary after them), the
// function that runs it and the long options it takes. The family's usage text, its
// dispatch and the check of the bash completion are all made from the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ToolRun;

// A row's function: it takes the words typed after the family's name or after the command's.
using WordsCommand = int (*)(const ToolRun& tool, const std::vector<std::string>& words);

// One row. RUN is the family's own: a function, or what its dispatch needs besides.
template <typename Run>
struct CommandRow {
    const char* name;        // the command's word; empty in a family of one command (demo, lock)
    const char* arguments;   // verbatim as the usage shows them, continuation lines included
    const char* summary;     // verbatim after the arguments on the usage's line, or empty
    Run run;
    const char* options;     // the long options it takes, separated by spaces (--json too)
};

// What the usage and the completion see of a row.
struct CommandShape {
    std::string_view name;
    std::string_view arguments;
    std::string_view summary;
    std::string_view options;
};

// A family's table as the usage and the completion see it.
struct CommandTable {
    std::string_view family;
    std::vector<CommandShape> rows;
    std::string_view options;   // the options every command of the family takes
    std::string_view note;      // the usage's lines after the commands
};

template <typename Run, size_t count>
CommandTable table_of(std::string_view family, const CommandRow<Run> (&rows)[count],
                      std::string_view options = "", std::string_view note = "") {
    CommandTable table{family, {}, options, note};
    for (const CommandRow<Run>& row : rows) table.rows.push_back({row.name, row.arguments, row.summary, row.options});
    return table;
}

// The row named WORD, or null.
template <typename Run, size_t count>
const CommandRow<Run>* row_named(const CommandRow<Run> (&rows)[count], const std::string& word) {
    for (const CommandRow<Run>& row : rows)
        if (word == row.name) return &row;
    return nullptr;
}

// The family's usage: "usage: memotool FAMILY COMMAND ARGUMENTS SUMMARY", a line a
// row (the later ones indented under the first), then the note.
std::string usage_text(const CommandTable& table);

// How many arguments a command's ARGUMENTS name before its first bracketed option.
size_t argument_count(std::string_view arguments);

// Whether WORDS, separated by spaces, hold WORD.
bool lists_word(std::string_view words, std::string_view word);

// The table's commands for a refusal: "a, b or c", each WITH_ARGUMENTS or by name alone.
std::string commands_listed(const CommandTable& table, bool with_arguments);
