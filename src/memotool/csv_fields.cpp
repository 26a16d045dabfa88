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

}  // namespace

std::vector<std::string> csv_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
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
