/*
 * Builds JSON text by appending to std::string, placing quotes and commas by hand. Stored bytes
 * pass through json_stored one at a time, while text that is already UTF-8 passes through
 * json_quoted one character at a time; both leave ASCII to add_ascii and escape what they cannot
 * show. JsonObject's other adders all end in add_json, which takes its value as finished JSON, so
 * plain text must be quoted before it gets there.
 */
#include "memotool/json_text.h"

#include <cstdio>

#include "memotool/shown_text.h"

namespace {

void add_escape(std::string& out, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

// The escape that JSON needs for the ASCII byte B, or B itself.
void add_ascii(std::string& out, unsigned char b) {
    switch (b) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
        if (b < 0x20 || b == 0x7F) add_escape(out, b);
        else out += static_cast<char>(b);
    }
}

}  // namespace

std::string json_stored(const ToolRun& tool, const uint8_t* bytes, std::size_t count) {
    std::string out = "\"";
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b < 0x80) add_ascii(out, b);
        else if (tool.raw || tool.utf8.from_cp437(b).empty()) add_escape(out, b);
        else out += tool.utf8.from_cp437(b);
    }
    return out + "\"";
}

std::string json_stored(const ToolRun& tool, const std::string& stored) {
    return json_stored(tool, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
}

std::string json_array(const std::vector<std::string>& texts) {
    std::string array = "[";
    for (const std::string& text : texts) {
        // Any element makes the array longer than its bracket, since even an empty text adds two
        // quotes.
        if (array.size() > 1) array += ',';
        array += json_quoted(text);
    }
    return array + "]";
}

std::string json_stored_field(const ToolRun& tool, const uint8_t* field, int width) {
    return json_stored(tool, field, field_length(field, width));
}

std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t length = b < 0x80 ? 1 : dos_utf8_length(text, i);
        if (b < 0x80) add_ascii(out, b);
        else if (length == 0) add_escape(out, b);
        else out.append(text, i, length);
        // A byte that begins no character has length 0 and still counts as one, or the loop would
        // never end.
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

JsonObject& JsonObject::add_json(const std::string& name, const std::string& value) {
    // Names are not compared with earlier ones: a name added twice stands in the object twice.
    if (!members_.empty()) members_ += ",";
    members_ += json_quoted(name) + ":" + value;
    return *this;
}

JsonObject& JsonObject::add_number(const std::string& name, long long value) {
    return add_json(name, std::to_string(value));
}

JsonObject& JsonObject::add_bool(const std::string& name, bool value) {
    return add_json(name, value ? "true" : "false");
}

JsonObject& JsonObject::add_text(const std::string& name, const std::string& text) {
    return add_json(name, json_quoted(text));
}
