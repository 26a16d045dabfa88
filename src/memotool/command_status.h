// What every memotool command returns and prints when it refuses, and how it reads a
// number from the command line.
#pragma once

#include <cstdint>
#include <string>

// The exit statuses: done (for the checks, sound); not done, or problems found, the
// line printed on standard error says why; bad arguments, one line says which, and a
// pointer to --help follows.
inline constexpr int done = 0;
inline constexpr int not_done = 1;
inline constexpr int bad_arguments = 2;

// Prints "memotool: WHY" as a line on standard error and returns not_done.
int fail(const std::string& why);
// Prints "memotool: WHY" as a line on standard error and returns bad_arguments.
int bad(const std::string& why);

// The reason for a file that could not be opened: "cannot open WHAT", then why, when
// the failed open just made says (not a regular file, too many files open, too
// large), else OTHERWISE.
std::string cannot_open(const std::string& what, const std::string& otherwise = "");

// How a number may be written: decimal digits only, or also hexadecimal ones after 0x.
enum class NumberForm { decimal, decimal_or_hex };
// TEXT as a number of at most MOST into VALUE. False, with VALUE untouched, for an
// empty text, a sign, a space, any other character or a larger number.
bool parse_number(const std::string& text, uint32_t most, NumberForm form, uint32_t& value);
