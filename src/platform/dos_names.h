// The separators of DOS paths; names compare with the case rules of ascii_case.h.
#pragma once

inline bool dos_is_separator(char c) { return c == '\\' || c == '/'; }
