#include "memotool/json_text.h"

#include <cstdio>

#include "memotool/shown_text.h"

namespace {

void ADD_ESCAPE(std::string& out, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

// The escape that JSON needs for the ASCII byte B, or B itself.
void ADD_ASCII(std::string& out, unsigned char b) {
    switch (b) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
        if (b < 0x20 || b == 0x7F) ADD_ESCAPE(out, b);
        else out += static_cast<char>(b);
    }
}

}  // namespace

std::string JSON_STORED(const TOOL_RUN& tool, const uint8_t* bytes, std::size_t count) {
    std::string out = "\"";
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b < 0x80) ADD_ASCII(out, b);
        else if (tool.RAW || tool.UTF8.FROM_CP437(b).empty()) ADD_ESCAPE(out, b);
        else out += tool.UTF8.FROM_CP437(b);
    }
    return out + "\"";
}

std::string JSON_STORED_FIELD(const TOOL_RUN& tool, const uint8_t* field, int width) {
    return JSON_STORED(tool, field, FIELD_LENGTH(field, width));
}

std::string JSON_QUOTED(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t length = b < 0x80 ? 1 : DOS_UTF8_LENGTH(text, i);
        if (b < 0x80) ADD_ASCII(out, b);
        else if (length == 0) ADD_ESCAPE(out, b);
        else out.append(text, i, length);
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

JSON_OBJECT& JSON_OBJECT::ADD_JSON(const std::string& name, const std::string& value) {
    if (!members_.empty()) members_ += ",";
    members_ += JSON_QUOTED(name) + ":" + value;
    return *this;
}

JSON_OBJECT& JSON_OBJECT::ADD_NUMBER(const std::string& name, long long value) {
    return ADD_JSON(name, std::to_string(value));
}

JSON_OBJECT& JSON_OBJECT::ADD_BOOL(const std::string& name, bool value) {
    return ADD_JSON(name, value ? "true" : "false");
}

JSON_OBJECT& JSON_OBJECT::ADD_TEXT(const std::string& name, const std::string& text) {
    return ADD_JSON(name, JSON_QUOTED(text));
}
