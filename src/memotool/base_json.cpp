#include "memotool/base_json.h"

#include <string>

#include "host/message_record.h"
#include "support/byte_image.h"

namespace {

long long SIGNED_16(const uint8_t* field) { return static_cast<int16_t>(GET_U16(field)); }

std::string REPLIES(const uint8_t* field) {
    std::string replies = "[";
    for (int i = 0; i < 3; ++i) replies.append(i == 0 ? "" : ",").append(std::to_string(GET_U16(field + 2 * i)));
    return replies + "]";
}

}  // namespace

JSON_OBJECT RECORD_JSON(const TOOL_RUN& tool, const uint8_t* r, std::size_t index) {
    JSON_OBJECT object;
    object.ADD_NUMBER("record", static_cast<long long>(index + 1))
        .ADD_NUMBER("offset", static_cast<long long>(index * MSG_RECORD_SIZE))
        .ADD_NUMBER("number", NUMBER_OF(r))
        .ADD_NUMBER("deleted", r[MSG_DELETED])
        .ADD_JSON("from", JSON_STORED_FIELD(tool, r + MSG_SENDER, MSG_NAME_SIZE))
        .ADD_JSON("to", JSON_STORED_FIELD(tool, r + MSG_ADDRESSEE, MSG_NAME_SIZE))
        .ADD_JSON("subject", JSON_STORED_FIELD(tool, r + MSG_TOPIC, MSG_NAME_SIZE))
        .ADD_JSON("date", JSON_STORED_FIELD(tool, r + MSG_DATE, MSG_DATE_SIZE))
        .ADD_JSON("time", JSON_STORED_FIELD(tool, r + MSG_TIME, MSG_TIME_SIZE))
        .ADD_NUMBER("weekday", r[MSG_WEEKDAY])
        .ADD_NUMBER("privacy", r[MSG_PERM_PRIV])
        .ADD_NUMBER("net", SIGNED_16(r + MSG_DEST_NET))
        .ADD_NUMBER("node", SIGNED_16(r + MSG_DEST_NODE))
        .ADD_NUMBER("flags", r[MSG_FLAGS])
        .ADD_NUMBER("filler", static_cast<int8_t>(r[MSG_FILLER]))
        .ADD_NUMBER("received", r[MSG_RECEIVED])
        .ADD_JSON("replies", REPLIES(r + MSG_REPLY_NO))
        .ADD_NUMBER("original", GET_U16(r + MSG_ORIG_NO));
    return object;
}

void ADD_MESSAGE_TEXT(JSON_OBJECT& object, const TOOL_RUN& tool, const MESSAGE_TEXT& text) {
    object.ADD_TEXT("text_file", text.file)
        .ADD_JSON("marker", JSON_STORED(tool, reinterpret_cast<const uint8_t*>(&text.marker), 1));
    if (text.block == nullptr) {
        object.ADD_JSON("text", "null").ADD_TEXT("text_problem", text.problem);
        return;
    }
    const std::string& bytes = text.block->text;
    object.ADD_JSON("text", JSON_STORED(tool, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
