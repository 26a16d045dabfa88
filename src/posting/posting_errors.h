// Error lines of the posting side that the fixed error table does not hold, in the
// same layout: "MEMOCAST: <text> <suffix> <bell>".
#pragma once

#include <string>

void PRINT_POSTING_ERROR(const std::string& text, const std::string& suffix);

// The text of the error line for a file that could not be written whole.
inline constexpr const char WRITE_FAILED_TEXT[] = "Unable to write, file left as it was =>";
