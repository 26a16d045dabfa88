#include "memotool/tool_run.h"

#include <cstdio>

#include "memotool/shown_text.h"

namespace {

// The code point of BYTES when they are one whole UTF-8 character, else -1.
long code_point(const std::string& bytes) {
    if (bytes.empty() || dos_utf8_length(bytes, 0) != bytes.size()) return -1;
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() == 1) return b(0);
    long point = b(0) & (0x7F >> bytes.size());
    for (size_t i = 1; i < bytes.size(); ++i) point = point << 6 | (b(i) & 0x3F);
    return point;
}

// TYPED, written in FROM's character set, as the host stores it (see stored_text).
bool stored_from(const ToolRun& tool, const DosCodePage& from, const std::string& typed, std::string& stored,
                 std::string& why) {
    if (tool.raw) {
        stored = typed;
        return true;
    }
    std::string bad;
    if (from.to_cp437(typed, stored, bad)) return true;
    long point = from.utf8() ? code_point(bad) : -1;
    if (point >= 0) {
        char code[24];
        std::snprintf(code, sizeof code, "U+%04lX", point);
        why = "code page 437, the host's character set, has no " + bad + " (" + code + ")";
    } else {
        why = shown_text(bad) + " is no character of " + from.charset() +
              ", the terminal's character set (set LANG to the terminal's, or give --raw to store bytes as typed)";
    }
    return false;
}

}  // namespace

bool stored_text(const ToolRun& tool, const std::string& typed, std::string& stored, std::string& why) {
    return stored_from(tool, tool.terminal, typed, stored, why);
}

bool stored_message_text(const ToolRun& tool, const std::string& text, std::string& stored, std::string& why) {
    if (!dos_is_utf8_beyond_ascii(text)) {
        stored = text;
        return true;
    }
    return stored_from(tool, tool.utf8, text, stored, why);
}
