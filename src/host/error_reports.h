// The program's error lines: "MEMOCAST: <text> <suffix> <bell>".
#pragma once

#include <cstdint>
#include <string>

// Writes the error line for ERROR_NUM (0-12) with MSG_SUFFIX; never ends the run.
int PRINT_ERRORS(int16_t ERROR_NUM, const std::string& MSG_SUFFIX);
// Writes the error line of a file that could not be opened, right after the failed
// open: ERROR_NUM's (0 "Can not find", 1 "Can not open"), unless the open failed
// for want of descriptors or for a text too large to read, which the line then says.
void print_open_error(int16_t ERROR_NUM, const std::string& path);
// Writes an error line in the same layout for a text the table does not hold.
void print_error_line(const std::string& text, const std::string& suffix);

// The text of the error line for a file that could not be written whole.
inline constexpr const char write_failed_text[] = "Unable to write, file left as it was =>";
// The text of the error line for a user file whose files have lengths that the record
// manager's operations never leave.
inline constexpr const char damaged_user_file_text[] = "Damaged, see memotool users check =>";
// The same when the file could not be put back whole: only bytes that no record
// held (a killed poster's leftovers) are gone.
inline constexpr const char write_failed_after_cut_text[] =
    "Unable to write, only what no record held was cut off =>";
