// Stored texts made safe for a terminal: every control character, every byte
// above 127 and the backslash are shown as escapes, so that what is printed is
// plain ASCII and tells the bytes apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The escaped form of COUNT bytes: \t, \r, \n, \\ and \xNN for the other bytes
// outside 0x20-0x7E.
std::string SHOWN_BYTES(const uint8_t* bytes, std::size_t count);
// The escaped form of a text typed by the user, such as a name echoed back.
std::string SHOWN_TEXT(const std::string& text);
// The escaped text of a zero-filled field of WIDTH bytes: up to its first zero
// byte, or all WIDTH bytes when it has none.
std::string SHOWN_FIELD(const uint8_t* field, int width);
