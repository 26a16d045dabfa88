/*
 * Turns stored or typed bytes into text that can be printed on a terminal. The byte, path, text,
 * field and line forms all end in one escaping loop, and differ in whether a code page is used and
 * how a backslash comes out. Forms given a ToolRun pass its terminal's page unless raw is set; the
 * others pass none, so their bytes above 127 become escapes. The width and padding helpers at the
 * end work on text already escaped, not on stored bytes.
 */
#include "memotool/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The shown form of COUNT bytes, with the bytes above 127 through PAGE when there is
// one; a backslash doubled, or kept as it is for a text where it is a path's separator.
enum class Backslash { doubled, kept };
std::string shown(const DosCodePage* page, const uint8_t* bytes, std::size_t count,
                  Backslash backslash = Backslash::doubled) {
    std::string shown;
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (b) {
        case '\t': shown += "\\t"; break;
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\\': shown += backslash == Backslash::doubled ? "\\\\" : "\\"; break;
        default:
            // 0x7F falls through to the escape along with the control characters: it is a control
            // character too, and the page is asked only from 0x80 up. Byte 0x1B comes out as the
            // four characters \x1b.
            if (b >= 0x20 && b < 0x7F) {
                shown += static_cast<char>(b);
            } else if (b >= 0x80 && page != nullptr && !page->from_cp437(b).empty()) {
                shown += page->from_cp437(b);
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", b);
                shown += escape;
            }
        }
    }
    return shown;
}

}  // namespace

std::string shown_bytes(const uint8_t* bytes, std::size_t count) { return shown(nullptr, bytes, count); }

std::string shown_bytes(const ToolRun& tool, const uint8_t* bytes, std::size_t count) {
    return shown(tool.raw ? nullptr : &tool.terminal, bytes, count);
}

std::string shown_path(const ToolRun& tool, const std::string& text) {
    return shown(tool.raw ? nullptr : &tool.terminal, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                 Backslash::kept);
}

std::string shown_path(const std::string& text) {
    return shown(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(), Backslash::kept);
}

std::string shown_text(const std::string& text) {
    return shown_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string shown_text(const ToolRun& tool, const std::string& text) {
    return shown_bytes(tool, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<std::string> shown_lines(const ToolRun& tool, const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        // A CR is dropped only when a LF follows it, so "A\r\nB\r" gives "A" and then "B" with a
        // visible \r. Testing end > start first keeps the look back inside this line. A final LF
        // adds no empty line.
        size_t cut = end > start && text[end - 1] == '\r' && end < text.size() ? end - 1 : end;
        lines.push_back(shown_bytes(tool, reinterpret_cast<const uint8_t*>(text.data()) + start, cut - start));
        start = next;
    }
    return lines;
}

std::size_t field_length(const uint8_t* field, int width) {
    // A field filled to its last byte has no zero, so the search must stop at the width.
    const void* end = std::memchr(field, 0, static_cast<std::size_t>(width));
    return end ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - field)
               : static_cast<std::size_t>(width);
}

std::string shown_field(const uint8_t* field, int width) { return shown_bytes(field, field_length(field, width)); }

std::string shown_field(const ToolRun& tool, const uint8_t* field, int width) {
    return shown_bytes(tool, field, field_length(field, width));
}

std::string shown_refusal(const ToolRun& tool, std::string printed) {
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return shown_path(tool, printed);
}

size_t shown_width(const ToolRun& tool, const std::string& shown) {
    if (!tool.terminal.utf8()) return shown.size();
    return static_cast<size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9
        // count as one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string column(const ToolRun& tool, const std::string& text, size_t width) {
    size_t taken = shown_width(tool, text);
    // The comparison comes first because the unsigned subtraction would wrap for a longer text.
    return taken < width ? text + std::string(width - taken, ' ') : text;
}
