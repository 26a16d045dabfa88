// Name comparison shared by the path lookup and the directory search: DOS names
// ignore the case of the letters a-z and A-Z, and of nothing else.
#pragma once

#include <string>

inline bool DOS_IS_SEPARATOR(char c) { return c == '\\' || c == '/'; }

inline char DOS_FOLD(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool DOS_NAMES_EQUAL(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (DOS_FOLD(a[i]) != DOS_FOLD(b[i])) return false;
    }
    return true;
}
