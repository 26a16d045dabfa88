// memotool's --json results: JSON Lines, one object a line, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memotool/tool_run.h"

// A JSON string of stored code page 437 bytes, in UTF-8. With --raw each byte above
// 127 is written as the code point of its value (\u0080-\u00ff), so that a script
// gets the stored bytes back.
std::string json_stored(const ToolRun& tool, const uint8_t* bytes, std::size_t count);
std::string json_stored(const ToolRun& tool, const std::string& stored);
// The same for a zero-filled field of WIDTH bytes, up to its first zero byte.
std::string json_stored_field(const ToolRun& tool, const uint8_t* field, int width);
// A JSON string of a text of memotool's own or one typed by the sysop (a path, a
// reason): UTF-8 as it is, a byte that begins no UTF-8 character as \u00NN.
std::string json_quoted(const std::string& text);
// A JSON array of such texts.
std::string json_array(const std::vector<std::string>& texts);

// One object, its members in the order added.
class JsonObject {
public:
    JsonObject& add_number(const std::string& name, long long value);
    JsonObject& add_bool(const std::string& name, bool value);
    JsonObject& add_text(const std::string& name, const std::string& text);   // json_quoted
    // VALUE already in JSON: a json_stored string, null, an array, an object.
    JsonObject& add_json(const std::string& name, const std::string& value);
    // The object as one line of text, without its line end.
    std::string line() const { return "{" + members_ + "}"; }

private:
    std::string members_;
};
