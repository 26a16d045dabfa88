#include "memotool/shown_text.h"

#include <cstdio>
#include <cstring>

namespace {

// The shown form of COUNT bytes, with the bytes above 127 through PAGE when there is
// one; a backslash doubled, or kept as it is for a text where it is a path's separator.
enum class BACKSLASH { DOUBLED, KEPT };
std::string SHOWN(const DOS_CODE_PAGE* page, const uint8_t* bytes, std::size_t count,
                  BACKSLASH backslash = BACKSLASH::DOUBLED) {
    std::string shown;
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (b) {
        case '\t': shown += "\\t"; break;
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\\': shown += backslash == BACKSLASH::DOUBLED ? "\\\\" : "\\"; break;
        default:
            if (b >= 0x20 && b < 0x7F) {
                shown += static_cast<char>(b);
            } else if (b >= 0x80 && page != nullptr && !page->FROM_CP437(b).empty()) {
                shown += page->FROM_CP437(b);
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

std::string SHOWN_BYTES(const uint8_t* bytes, std::size_t count) { return SHOWN(nullptr, bytes, count); }

std::string SHOWN_BYTES(const TOOL_RUN& tool, const uint8_t* bytes, std::size_t count) {
    return SHOWN(tool.RAW ? nullptr : &tool.TERMINAL, bytes, count);
}

std::string SHOWN_PATH(const TOOL_RUN& tool, const std::string& text) {
    return SHOWN(tool.RAW ? nullptr : &tool.TERMINAL, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                 BACKSLASH::KEPT);
}

std::string SHOWN_PATH(const std::string& text) {
    return SHOWN(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(), BACKSLASH::KEPT);
}

std::string SHOWN_TEXT(const std::string& text) {
    return SHOWN_BYTES(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string SHOWN_TEXT(const TOOL_RUN& tool, const std::string& text) {
    return SHOWN_BYTES(tool, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<std::string> SHOWN_LINES(const TOOL_RUN& tool, const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        size_t cut = end > start && text[end - 1] == '\r' && end < text.size() ? end - 1 : end;
        lines.push_back(SHOWN_BYTES(tool, reinterpret_cast<const uint8_t*>(text.data()) + start, cut - start));
        start = next;
    }
    return lines;
}

std::size_t FIELD_LENGTH(const uint8_t* field, int width) {
    const void* end = std::memchr(field, 0, static_cast<std::size_t>(width));
    return end ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - field)
               : static_cast<std::size_t>(width);
}

std::string SHOWN_FIELD(const uint8_t* field, int width) { return SHOWN_BYTES(field, FIELD_LENGTH(field, width)); }

std::string SHOWN_FIELD(const TOOL_RUN& tool, const uint8_t* field, int width) {
    return SHOWN_BYTES(tool, field, FIELD_LENGTH(field, width));
}
