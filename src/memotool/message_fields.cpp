#include "memotool/message_fields.h"

#include "host/message_record.h"
#include "support/byte_image.h"

std::string PRIVACY_CODE(uint8_t privacy) {
    switch (privacy) {
    case 0: return "PUB";
    case 1: return "PRI";
    case 2: return "NOK";
    default: return std::to_string(privacy);
    }
}

const char* PRIVACY_NAME(uint8_t privacy) {
    switch (privacy) {
    case 0: return "public";
    case 1: return "private";
    case 2: return "permanent public";
    default: return "unknown";
    }
}

std::string PRIVACY_SHOWN(uint8_t privacy) {
    return std::to_string(privacy) + " (" + PRIVACY_CODE(privacy) + ", " + PRIVACY_NAME(privacy) + ")";
}

std::string NET_NODE(const uint8_t* record) {
    return std::to_string(static_cast<int16_t>(GET_U16(record + MSG_DEST_NET))) + "/" +
           std::to_string(static_cast<int16_t>(GET_U16(record + MSG_DEST_NODE)));
}
