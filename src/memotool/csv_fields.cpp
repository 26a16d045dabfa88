#include "memotool/csv_fields.h"

namespace {

// The quoted field that begins at AT (on its opening quote) into FIELD; AT ends past
// its closing quote. False when no quote closes it.
bool take_quoted(const std::string& line, size_t& at, std::string& field) {
    for (++at; at < line.size(); ++at) {
        if (line[at] != '"') {
            field += line[at];
        } else if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            ++at;
        } else {
            ++at;
            return true;
        }
    }
    return false;
}

bool ends_field(const std::string& text, size_t at) {
    return at == text.size() || text[at] == ',' || text[at] == '\r' || text[at] == '\n';
}

// Where the line that begins at START ends: at the first line end outside a quoted
// field (a quote opens one only at the start of a field, as split_csv_line reads
// it), or at the end of TEXT. A quoted field that crosses a line end and is not
// closed well after it (by a quote that a comma or a line end follows) is taken
// for a quote left open: the line then ends at its first line end, as it would
// without quotes, so that split_csv_line refuses it alone.
size_t line_end(const std::string& text, size_t start) {
    bool quoted = false;
    bool field_start = true;
    size_t first_break = std::string::npos;  // the first line end inside quotes
    for (size_t at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '\n' && first_break == std::string::npos) first_break = at;
            if (c != '"') continue;
            if (at + 1 < text.size() && text[at + 1] == '"') {
                ++at;
                continue;
            }
            if (first_break != std::string::npos && !ends_field(text, at + 1)) return first_break;
            quoted = false;
        } else if (c == '\n') {
            return at;
        } else if (c == '"' && field_start) {
            quoted = true;
        }
        field_start = !quoted && c == ',';
    }
    return quoted && first_break != std::string::npos ? first_break : text.size();
}

}  // namespace

std::vector<std::string> csv_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = line_end(text, start);
        size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

bool split_csv_line(const std::string& line, std::vector<std::string>& fields, std::string& why) {
    fields.assign(1, "");
    for (size_t at = 0; at < line.size();) {
        std::string& field = fields.back();
        if (line[at] == ',') {
            fields.emplace_back();
            ++at;
        } else if (line[at] == '"' && field.empty()) {
            if (!take_quoted(line, at, field)) {
                why = "a quote is not closed";
                return false;
            }
            if (at < line.size() && line[at] != ',') {
                why = "a closing quote is followed by more than a comma";
                return false;
            }
        } else {
            field += line[at++];
        }
    }
    return true;
}

std::string csv_field(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
