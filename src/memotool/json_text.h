// memotool's --json results: JSON Lines, one object a line, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memotool/tool_run.h"

// A JSON string of stored code page 437 bytes, in UTF-8. With --raw each byte above
// 127 is written as the code point of its value (\u0080-\u00ff), so that a script
// gets the stored bytes back.
std::string JSON_STORED(const TOOL_RUN& tool, const uint8_t* bytes, std::size_t count);
// The same for a zero-filled field of WIDTH bytes, up to its first zero byte.
std::string JSON_STORED_FIELD(const TOOL_RUN& tool, const uint8_t* field, int width);
// A JSON string of a text of memotool's own or one typed by the sysop (a path, a
// reason): UTF-8 as it is, a byte that begins no UTF-8 character as \u00NN.
std::string JSON_QUOTED(const std::string& text);

// One object, its members in the order added.
class JSON_OBJECT {
public:
    JSON_OBJECT& ADD_NUMBER(const std::string& name, long long value);
    JSON_OBJECT& ADD_BOOL(const std::string& name, bool value);
    JSON_OBJECT& ADD_TEXT(const std::string& name, const std::string& text);   // JSON_QUOTED
    // VALUE already in JSON: a JSON_STORED string, null, an array, an object.
    JSON_OBJECT& ADD_JSON(const std::string& name, const std::string& value);
    // The object as one line of text, without its line end.
    std::string LINE() const { return "{" + members_ + "}"; }

private:
    std::string members_;
};
