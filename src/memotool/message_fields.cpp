/*
 * Puts a control record's privacy byte and destination into words, keeping privacy values it has
 * no code for visible as numbers.
 */
#include "memotool/message_fields.h"

#include "host/message_record.h"
#include "support/byte_image.h"

std::string privacy_code(uint8_t privacy) {
    switch (privacy) {
    case 0: return "PUB";
    case 1: return "PRI";
    case 2: return "NOK";
    default: return std::to_string(privacy);
    }
}

const char* privacy_name(uint8_t privacy) {
    switch (privacy) {
    case 0: return "public";
    case 1: return "private";
    case 2: return "permanent public";
    default: return "unknown";
    }
}

// For 7 this gives "7 (7, unknown)", as privacy_code falls back to the number.
std::string privacy_shown(uint8_t privacy) {
    return std::to_string(privacy) + " (" + privacy_code(privacy) + ", " + privacy_name(privacy) + ")";
}

// Through the cast a stored 0xFFFF shows as -1, not 65535.
std::string net_node(const uint8_t* record) {
    return std::to_string(static_cast<int16_t>(get_u16(record + MSG_DEST_NET))) + "/" +
           std::to_string(static_cast<int16_t>(get_u16(record + MSG_DEST_NODE)));
}
