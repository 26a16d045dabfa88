/*
 * Makes usage lines, lists of commands and word checks from the plain strings of a table. words_of
 * splits such a string for argument_count and lists_word; typed joins a row's name and arguments
 * for usage_text and commands_listed.
 */
#include "memotool/command_table.h"

namespace {

// The words of TEXT, separated by spaces or line ends.
std::vector<std::string_view> words_of(std::string_view text) {
    // The views point into TEXT, so they last only as long as its characters do.
    std::vector<std::string_view> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \n", at)) != std::string_view::npos) {
        size_t end = text.find_first_of(" \n", at);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// "NAME ARGUMENTS", either left out when empty.
std::string typed(const CommandShape& row) {
    std::string text(row.name);
    if (row.arguments.empty()) return text;
    if (!text.empty()) text += ' ';
    return text.append(row.arguments);
}

}  // namespace

std::string usage_text(const CommandTable& table) {
    std::string text;
    for (const CommandShape& row : table.rows) {
        text += text.empty() ? "usage: memotool " : "       memotool ";
        // The summary follows without a space, so a row that has one must begin it with its own
        // separator.
        text += std::string(table.family) + " " + typed(row) + std::string(row.summary) + "\n";
    }
    return text + std::string(table.note);
}

size_t argument_count(std::string_view arguments) {
    size_t count = 0;
    for (std::string_view word : words_of(arguments)) {
        // "DIR NAME [--level L]" counts 2: words after the first bracket are ignored, bracketed or
        // not.
        if (word[0] == '[') break;
        ++count;
    }
    return count;
}

bool lists_word(std::string_view words, std::string_view word) {
    for (std::string_view each : words_of(words))
        if (each == word) return true;
    return false;
}

std::string commands_listed(const CommandTable& table, bool with_arguments) {
    std::string listed;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const CommandShape& row = table.rows[i];
        // Three rows give "a, b or c", two give "a or b", and one gives its name alone.
        if (i > 0) listed += i + 1 == table.rows.size() ? " or " : ", ";
        listed += with_arguments ? typed(row) : std::string(row.name);
    }
    return listed;
}
