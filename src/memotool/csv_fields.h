// Lines of comma-separated values, as a spreadsheet writes them: a field may be put in
// double quotes, inside which a comma is text and "" stands for one quote.
#pragma once

#include <string>
#include <vector>

// The lines of TEXT without their line ends (LF or CR LF); a last line without one
// counts, an empty piece after the last line end does not. A line end inside a
// quoted field is the field's own (csv_field writes such a field so), not the
// line's end.
std::vector<std::string> csv_lines(const std::string& text);
// The fields of LINE into FIELDS. False, with the reason in WHY, for a quote that is
// not closed or a closing quote followed by more than a comma.
bool split_csv_line(const std::string& line, std::vector<std::string>& fields, std::string& why);
// FIELD as split_csv_line reads it back: in double quotes, with each quote doubled, when
// it holds a comma, a quote or a line end; as it is otherwise.
std::string csv_field(const std::string& field);
