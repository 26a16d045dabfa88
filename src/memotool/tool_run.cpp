/*
 * Turns text into the bytes that the host stores. Both entry points go through one helper and
 * differ in the source character set they hand it; message text that is not UTF-8 beyond ASCII
 * bypasses the helper.
 */
#include "memotool/tool_run.h"

#include <cstdio>

#include "memotool/shown_text.h"

namespace {

// TYPED, written in FROM's character set, as the host stores it (see stored_text).
bool stored_from(const ToolRun& tool, const DosCodePage& from, const std::string& typed, std::string& stored,
                 std::string& why) {
    if (tool.raw) {
        stored = typed;
        return true;
    }
    std::string bad;
    if (from.to_cp437(typed, stored, bad)) return true;
    // A code point of 0 or more means that BAD is a real character which only the host lacks, so
    // the message names it; -1, also given to terminals without UTF-8, selects the message about
    // the character set.
    long point = from.utf8() ? dos_utf8_code_point(bad) : -1;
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
