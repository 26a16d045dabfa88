// Name comparison shared by the path lookup and the directory search: DOS names
// ignore the case of the letters a-z and A-Z, and of nothing else.
#pragma once

#include <string>

inline bool dos_is_separator(char c) { return c == '\\' || c == '/'; }

inline char dos_fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool dos_names_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dos_fold(a[i]) != dos_fold(b[i])) return false;
    }
    return true;
}
