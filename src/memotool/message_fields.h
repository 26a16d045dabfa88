// The fields of a message's control record in the words that memotool shows them.
#pragma once

#include <cstdint>
#include <string>

// The privacy byte as the option file writes it: PUB, PRI, NOK, or its number.
std::string privacy_code(uint8_t privacy);
// The privacy byte in words: public, private, permanent public or unknown.
const char* privacy_name(uint8_t privacy);
// The privacy byte, its code and its words: "1 (PRI, private)".
std::string privacy_shown(uint8_t privacy);
// The destination of RECORD as NET/NODE, each a signed number.
std::string net_node(const uint8_t* record);
