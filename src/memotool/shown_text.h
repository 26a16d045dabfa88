// Stored texts made safe for a terminal. Every control character and the backslash
// are shown as escapes; a byte above 127 is a code page 437 character, shown in the
// terminal's character set when it has that character and as an escape otherwise,
// or always as an escape with --raw. So what is printed never drives the terminal
// and tells the bytes apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memotool/tool_run.h"

// The escaped form of COUNT bytes: \t, \r, \n, \\ and \xNN for the other bytes
// outside 0x20-0x7E.
std::string shown_bytes(const uint8_t* bytes, std::size_t count);
// The same, with the bytes above 127 in the terminal's character set unless --raw.
std::string shown_bytes(const ToolRun& tool, const uint8_t* bytes, std::size_t count);
// The same for a DOS path or a line that names one, such as memocast's refusals: a
// backslash is shown as it is, since there it separates names.
std::string shown_path(const ToolRun& tool, const std::string& text);
// What a posting step printed, one line end dropped: the line as memocast would
// print it, shown as shown_path shows it.
std::string shown_refusal(const ToolRun& tool, std::string printed);
// A path typed by the sysop, escaped as shown_text escapes it but for its backslashes.
std::string shown_path(const std::string& text);
// The escaped form of a text typed by the user, such as a name echoed back.
std::string shown_text(const std::string& text);
// A stored text held in a string (a name, a line), shown as shown_bytes shows it.
std::string shown_text(const ToolRun& tool, const std::string& text);
// The escaped text of a zero-filled field of WIDTH bytes: up to its first zero
// byte, or all WIDTH bytes when it has none.
std::string shown_field(const uint8_t* field, int width);
std::string shown_field(const ToolRun& tool, const uint8_t* field, int width);
// The lines of a stored text (line ends as stored taken as line breaks, CR LF or LF),
// each shown as shown_bytes shows it.
std::vector<std::string> shown_lines(const ToolRun& tool, const std::string& text);
// The length of a zero-filled field of WIDTH bytes: up to its first zero byte.
std::size_t field_length(const uint8_t* field, int width);

// The columns that a shown text takes on the terminal: one a character, since every
// character of code page 437 is one column wide.
std::size_t shown_width(const ToolRun& tool, const std::string& shown);
// A text column of a table: left-aligned in WIDTH columns; a longer text shifts the rest.
std::string column(const ToolRun& tool, const std::string& text, std::size_t width);
