/*
 * Reads the character-set setting from the environment and converts UTF-8 texts to code page 437,
 * giving either the converted text or the reason for a refusal.
 */
#include "posting/text_charset.h"

#include <cstdio>
#include <cstdlib>

#include "host/error_reports.h"
#include "platform/ascii_case.h"
#include "platform/dos_code_page.h"
#include "run/run_end.h"

bool take_text_charset() {
    const char* value = std::getenv("MEMOCAST_TEXT_CHARSET");
    if (value == nullptr || *value == '\0') return false;
    const std::string charset = value;
    if (ascii_equal_ignoring_case(charset, "UTF-8") || ascii_equal_ignoring_case(charset, "UTF8")) return true;
    // refuse_line throws RunEnd, so no path leaves here without a value.
    refuse_line("MEMOCAST_TEXT_CHARSET names no character set but UTF-8 =>", charset);
}

bool text_in_cp437(const std::string& text, std::string& out, std::string& why) {
    if (!dos_is_utf8_beyond_ascii(text)) {
        out = text;
        return true;
    }
    const DosCodePage utf8("UTF-8");
    std::string bad;
    if (utf8.to_cp437(text, out, bad)) return true;
    // Room for "U+", up to 16 hex digits of a 64-bit long and the terminator: 19 bytes.
    char code[24];
    std::snprintf(code, sizeof code, "U+%04lX", dos_utf8_code_point(bad));
    why = std::string("A character that code page 437 lacks (") + code + ")";
    return false;
}
