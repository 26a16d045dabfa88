/*
 * Reads one control record's raw bytes at the MSG_ offsets and turns them, with the message's
 * text, into members of a JSON object. record_json builds a new object, while add_message_text
 * extends one that the caller already has, so both can fill the same object. Stored texts go
 * through the json_stored functions together with TOOL; numbers are added directly.
 */
#include "memotool/base_json.h"

#include <string>

#include "host/message_record.h"
#include "support/byte_image.h"

namespace {

// The word is read unsigned and then narrowed, so a stored FFFF shows as -1 and not as 65535.
long long signed_16(const uint8_t* field) { return static_cast<int16_t>(get_u16(field)); }

std::string replies(const uint8_t* field) {
    std::string replies = "[";
    // Zeros are kept, so the words 5, 0 and 12 give [5,0,12].
    for (int i = 0; i < 3; ++i) replies.append(i == 0 ? "" : ",").append(std::to_string(get_u16(field + 2 * i)));
    return replies + "]";
}

}  // namespace

JsonObject record_json(const ToolRun& tool, const uint8_t* r, std::size_t index) {
    JsonObject object;
    object.add_number("record", static_cast<long long>(index + 1))
        .add_number("offset", static_cast<long long>(index * msg_record_size))
        .add_number("number", number_of(r))
        .add_number("deleted", r[MSG_DELETED])
        .add_json("from", json_stored_field(tool, r + MSG_SENDER, msg_name_size))
        .add_json("to", json_stored_field(tool, r + MSG_ADDRESSEE, msg_name_size))
        .add_json("subject", json_stored_field(tool, r + MSG_TOPIC, msg_name_size))
        .add_json("date", json_stored_field(tool, r + MSG_DATE, msg_date_size))
        .add_json("time", json_stored_field(tool, r + MSG_TIME, msg_time_size))
        .add_number("weekday", r[MSG_WEEKDAY])
        .add_number("privacy", r[MSG_PERM_PRIV])
        .add_number("net", signed_16(r + MSG_DEST_NET))
        .add_number("node", signed_16(r + MSG_DEST_NODE))
        .add_number("flags", r[MSG_FLAGS])
        .add_number("filler", static_cast<int8_t>(r[MSG_FILLER]))
        .add_number("received", r[MSG_RECEIVED])
        .add_json("replies", replies(r + MSG_REPLY_NO))
        .add_number("original", get_u16(r + MSG_ORIG_NO));
    return object;
}

void add_message_text(JsonObject& object, const ToolRun& tool, const MessageText& text) {
    object.add_text("text_file", text.file)
        .add_json("marker", json_stored(tool, reinterpret_cast<const uint8_t*>(&text.marker), 1));
    // A null block has no text to dereference, so the reason takes its place and the function ends
    // here.
    if (text.block == nullptr) {
        object.add_json("text", "null").add_text("text_problem", text.problem);
        return;
    }
    const std::string& bytes = text.block->text;
    object.add_json("text", json_stored(tool, bytes));
}
