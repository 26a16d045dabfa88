#include "memotool/base_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "host/message_record.h"
#include "memotool/base_check.h"
#include "memotool/base_json.h"
#include "memotool/command_status.h"
#include "memotool/message_base_files.h"
#include "memotool/message_fields.h"
#include "memotool/shown_text.h"
#include "support/byte_image.h"

namespace {

void PRINT_LINE(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The columns that a shown text takes on the terminal: one a character, since every
// character of code page 437 is one column wide.
size_t WIDTH(const TOOL_RUN& tool, const std::string& shown) {
    if (!tool.TERMINAL.UTF8()) return shown.size();
    return static_cast<size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A text column: left-aligned in WIDTH columns; a longer text shifts the rest.
std::string COLUMN(const TOOL_RUN& tool, const std::string& text, size_t width) {
    size_t taken = WIDTH(tool, text);
    return taken < width ? text + std::string(width - taken, ' ') : text;
}

// Reads the base for a command; false (with the error printed) when it cannot.
bool READ_BASE(const std::string& base, OPEN_BASE& open, std::string& control) {
    std::string error;
    if (OPEN_MESSAGE_BASE(base, open, control, error)) return true;
    FAIL(error);
    return false;
}

// The note on a control file that ends in a partial record: a line of the listing,
// or on standard error where standard output carries JSON alone.
void NOTE_PARTIAL_RECORD(bool json, const OPEN_BASE& open, const std::string& control) {
    size_t partial = control.size() % MSG_RECORD_SIZE;
    if (partial == 0) return;
    std::fprintf(json ? stderr : stdout, "memotool: %s ends in a partial record of %zu bytes\n",
                 open.control_name.c_str(), partial);
}

// One line of the listing: the fixed columns, then sender, addressee and subject,
// each as wide as its longest value, and the destination.
struct LIST_LINE {
    std::string head;
    std::string names[3];
    std::string net_node;
};

void PRINT_LISTING(const TOOL_RUN& tool, const std::string& control) {
    std::vector<LIST_LINE> lines = {{"NUMBER D DATE     TIME  PRIV ", {"FROM", "TO", "SUBJECT"}, "NET/NODE"}};
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        const uint8_t* r = RECORD_AT(control, i);
        char number[16];
        std::snprintf(number, sizeof number, "%6u %c ", NUMBER_OF(r), r[MSG_DELETED] ? 'D' : '-');
        lines.push_back({number + COLUMN(tool, SHOWN_FIELD(tool, r + MSG_DATE, MSG_DATE_SIZE), 9) +
                             COLUMN(tool, SHOWN_FIELD(tool, r + MSG_TIME, MSG_TIME_SIZE), 6) +
                             COLUMN(tool, PRIVACY_CODE(r[MSG_PERM_PRIV]), 5),
                         {SHOWN_FIELD(tool, r + MSG_SENDER, MSG_NAME_SIZE),
                          SHOWN_FIELD(tool, r + MSG_ADDRESSEE, MSG_NAME_SIZE),
                          SHOWN_FIELD(tool, r + MSG_TOPIC, MSG_NAME_SIZE)},
                         NET_NODE(r)});
    }
    size_t widths[3] = {0, 0, 0};
    for (const LIST_LINE& line : lines)
        for (int c = 0; c < 3; ++c) widths[c] = std::max(widths[c], WIDTH(tool, line.names[c]));
    for (const LIST_LINE& line : lines) {
        std::string text = line.head;
        for (int c = 0; c < 3; ++c) text += COLUMN(tool, line.names[c], widths[c] + 2);
        PRINT_LINE(text + line.net_node);
    }
}

// With --json one object a record, without the texts, which the listing never reads.
int LIST(const TOOL_RUN& tool, const std::string& base) {
    OPEN_BASE open;
    std::string control;
    if (!READ_BASE(base, open, control)) return NOT_DONE;
    CLOSE_MESSAGE_BASE(open);
    if (tool.JSON) {
        for (size_t i = 0; i < WHOLE_RECORDS(control); ++i)
            PRINT_LINE(RECORD_JSON(tool, RECORD_AT(control, i), i).LINE());
    } else {
        PRINT_LISTING(tool, control);
    }
    NOTE_PARTIAL_RECORD(tool.JSON, open, control);
    return DONE;
}

const char* WEEKDAY_NAME(uint8_t weekday) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "no weekday";
}

void PRINT_FIELD(const char* label, const std::string& value) {
    std::printf("%-11s%s\n", label, value.c_str());
}

void PRINT_RECORD(const TOOL_RUN& tool, const uint8_t* r, size_t index) {
    PRINT_FIELD("number:", std::to_string(NUMBER_OF(r)));
    PRINT_FIELD("record:", std::to_string(index + 1) + " at offset " +
                               std::to_string(index * MSG_RECORD_SIZE));
    PRINT_FIELD("deleted:", std::to_string(r[MSG_DELETED]));
    PRINT_FIELD("from:", SHOWN_FIELD(tool, r + MSG_SENDER, MSG_NAME_SIZE));
    PRINT_FIELD("to:", SHOWN_FIELD(tool, r + MSG_ADDRESSEE, MSG_NAME_SIZE));
    PRINT_FIELD("subject:", SHOWN_FIELD(tool, r + MSG_TOPIC, MSG_NAME_SIZE));
    PRINT_FIELD("date:", SHOWN_FIELD(tool, r + MSG_DATE, MSG_DATE_SIZE));
    PRINT_FIELD("time:", SHOWN_FIELD(tool, r + MSG_TIME, MSG_TIME_SIZE));
    PRINT_FIELD("weekday:", std::to_string(r[MSG_WEEKDAY]) + " (" + WEEKDAY_NAME(r[MSG_WEEKDAY]) + ")");
    PRINT_FIELD("privacy:", PRIVACY_SHOWN(r[MSG_PERM_PRIV]));
    PRINT_FIELD("net/node:", NET_NODE(r));
    PRINT_FIELD("flags:", std::to_string(r[MSG_FLAGS]));
    PRINT_FIELD("filler:", std::to_string(static_cast<int8_t>(r[MSG_FILLER])));
    PRINT_FIELD("received:", std::to_string(r[MSG_RECEIVED]));
    PRINT_FIELD("replies:", std::to_string(GET_U16(r + MSG_REPLY_NO)) + " " +
                                std::to_string(GET_U16(r + MSG_REPLY_NO + 2)) + " " +
                                std::to_string(GET_U16(r + MSG_REPLY_NO + 4)));
    PRINT_FIELD("original:", std::to_string(GET_U16(r + MSG_ORIG_NO)));
}

// The text's lines, each indented, line ends as stored taken as line breaks.
void PRINT_TEXT(const TOOL_RUN& tool, const std::string& text) {
    for (const std::string& line : SHOWN_LINES(tool, text)) PRINT_LINE("    " + line);
}

// Prints the message's record and text block; false when the block is not there.
bool SHOW_MESSAGE(const TOOL_RUN& tool, const uint8_t* r, size_t index, MESSAGE_TEXTS& texts) {
    MESSAGE_TEXT text = texts.FIND(NUMBER_OF(r));
    if (tool.JSON) {
        JSON_OBJECT object = RECORD_JSON(tool, r, index);
        ADD_MESSAGE_TEXT(object, tool, text);
        PRINT_LINE(object.LINE());
    } else {
        PRINT_RECORD(tool, r, index);
        PRINT_FIELD("text file:", text.file);
        PRINT_FIELD("marker:", std::string(1, text.marker));
        if (text.block != nullptr) {
            PRINT_LINE("text:");
            PRINT_TEXT(tool, text.block->text);
        }
    }
    if (text.block == nullptr) FAIL(text.problem);
    return text.block != nullptr;
}

// A message number as typed: at most five decimal digits, leading zeros included.
bool PARSE_MESSAGE_NUMBER(const std::string& word, uint16_t& number) {
    uint32_t value = 0;
    if (word.size() > 5 || !PARSE_NUMBER(word, MSG_NUMBER_MAX, NUMBER_FORM::DECIMAL, value))
        return false;
    number = static_cast<uint16_t>(value);
    return true;
}

int SHOW(const TOOL_RUN& tool, const std::string& base, const std::string& number_word) {
    uint16_t number = 0;
    if (!PARSE_MESSAGE_NUMBER(number_word, number)) return BAD("bad message number " + number_word);
    OPEN_BASE open;
    std::string control;
    if (!READ_BASE(base, open, control)) return NOT_DONE;
    MESSAGE_TEXTS texts(base);
    int status = DONE;
    bool found = false;
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        const uint8_t* r = RECORD_AT(control, i);
        if (NUMBER_OF(r) != number) continue;
        if (found && !tool.JSON) PRINT_LINE("");
        found = true;
        if (!SHOW_MESSAGE(tool, r, i, texts)) status = NOT_DONE;
    }
    CLOSE_MESSAGE_BASE(open);
    if (!found) return FAIL("no message numbered " + std::to_string(number) + " in " +
                            open.control_name);
    return status;
}

// Every record with its text, one JSON object a line, written as it is read: the
// control file is read whole under the posters' lock, which goes before the text
// files are read, and only the blocks of one text file at a time are held.
int EXPORT(const TOOL_RUN& tool, const std::string& base) {
    OPEN_BASE open;
    std::string control;
    if (!READ_BASE(base, open, control)) return NOT_DONE;
    CLOSE_MESSAGE_BASE(open);
    MESSAGE_TEXTS texts(base);
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        const uint8_t* r = RECORD_AT(control, i);
        JSON_OBJECT object = RECORD_JSON(tool, r, i);
        ADD_MESSAGE_TEXT(object, tool, texts.FIND(NUMBER_OF(r)));
        PRINT_LINE(object.LINE());
    }
    NOTE_PARTIAL_RECORD(true, open, control);
    return DONE;
}

}  // namespace

int RUN_BASE_COMMAND(const TOOL_RUN& tool, const std::vector<std::string>& words) {
    if (words.size() == 2 && words[0] == "list") return LIST(tool, words[1]);
    if (words.size() == 3 && words[0] == "show") return SHOW(tool, words[1], words[2]);
    if (words.size() == 2 && words[0] == "check") return CHECK_BASE(tool, words[1]);
    if (words.size() == 2 && words[0] == "export") return EXPORT(tool, words[1]);
    return BAD("base takes list BASE, show BASE NUMBER, check BASE or export BASE");
}
