#include "memotool/base_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "memotool/command_status.h"
#include "memotool/message_base_files.h"
#include "memotool/shown_text.h"
#include "host/message_record.h"
#include "platform/dos_directory.h"
#include "support/byte_image.h"

namespace {

// Find-first's attribute for files, not directories.
constexpr unsigned FILES_ONLY = 0x07;

void PRINT_LINE(const std::string& line) { std::printf("%s\n", line.c_str()); }

const uint8_t* RECORD_AT(const std::string& control, size_t index) {
    return reinterpret_cast<const uint8_t*>(control.data()) + index * MSG_RECORD_SIZE;
}

size_t WHOLE_RECORDS(const std::string& control) { return control.size() / MSG_RECORD_SIZE; }

uint16_t NUMBER_OF(const uint8_t* record) { return GET_U16(record + MSG_NUMBER); }

std::string PRIVACY_CODE(uint8_t privacy) {
    switch (privacy) {
    case 0: return "PUB";
    case 1: return "PRI";
    case 2: return "NOK";
    default: return std::to_string(privacy);
    }
}

std::string NET_NODE(const uint8_t* record) {
    return std::to_string(static_cast<int16_t>(GET_U16(record + MSG_DEST_NET))) + "/" +
           std::to_string(static_cast<int16_t>(GET_U16(record + MSG_DEST_NODE)));
}

// A text column: left-aligned in WIDTH characters; a longer text shifts the rest.
std::string COLUMN(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// Reads the base for a command; false (with the error printed) when it cannot.
bool READ_BASE(const std::string& base, OPEN_BASE& open, std::string& control) {
    std::string error;
    if (OPEN_MESSAGE_BASE(base, open, control, error)) return true;
    FAIL(error);
    return false;
}

// One line of the listing: the fixed columns, then sender, addressee and subject,
// each as wide as its longest value, and the destination.
struct LIST_LINE {
    std::string head;
    std::string names[3];
    std::string net_node;
};

int LIST(const std::string& base) {
    OPEN_BASE open;
    std::string control;
    if (!READ_BASE(base, open, control)) return NOT_DONE;
    CLOSE_MESSAGE_BASE(open);
    std::vector<LIST_LINE> lines = {{"NUMBER D DATE     TIME  PRIV ", {"FROM", "TO", "SUBJECT"}, "NET/NODE"}};
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        const uint8_t* r = RECORD_AT(control, i);
        char number[16];
        std::snprintf(number, sizeof number, "%6u %c ", NUMBER_OF(r), r[MSG_DELETED] ? 'D' : '-');
        lines.push_back({number + COLUMN(SHOWN_FIELD(r + MSG_DATE, MSG_DATE_SIZE), 9) +
                             COLUMN(SHOWN_FIELD(r + MSG_TIME, MSG_TIME_SIZE), 6) +
                             COLUMN(PRIVACY_CODE(r[MSG_PERM_PRIV]), 5),
                         {SHOWN_FIELD(r + MSG_SENDER, MSG_NAME_SIZE),
                          SHOWN_FIELD(r + MSG_ADDRESSEE, MSG_NAME_SIZE),
                          SHOWN_FIELD(r + MSG_TOPIC, MSG_NAME_SIZE)},
                         NET_NODE(r)});
    }
    size_t widths[3] = {0, 0, 0};
    for (const LIST_LINE& line : lines)
        for (int c = 0; c < 3; ++c) widths[c] = std::max(widths[c], line.names[c].size());
    for (const LIST_LINE& line : lines) {
        std::string text = line.head;
        for (int c = 0; c < 3; ++c) text += COLUMN(line.names[c], widths[c] + 2);
        PRINT_LINE(text + line.net_node);
    }
    if (control.size() % MSG_RECORD_SIZE != 0)
        PRINT_LINE("memotool: " + open.control_name + " ends in a partial record of " +
                   std::to_string(control.size() % MSG_RECORD_SIZE) + " bytes");
    return DONE;
}

const char* WEEKDAY_NAME(uint8_t weekday) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "no weekday";
}

const char* PRIVACY_NAME(uint8_t privacy) {
    switch (privacy) {
    case 0: return "public";
    case 1: return "private";
    case 2: return "permanent public";
    default: return "unknown";
    }
}

void PRINT_FIELD(const char* label, const std::string& value) {
    std::printf("%-11s%s\n", label, value.c_str());
}

void PRINT_RECORD(const uint8_t* r, size_t index) {
    PRINT_FIELD("number:", std::to_string(NUMBER_OF(r)));
    PRINT_FIELD("record:", std::to_string(index + 1) + " at offset " +
                               std::to_string(index * MSG_RECORD_SIZE));
    PRINT_FIELD("deleted:", std::to_string(r[MSG_DELETED]));
    PRINT_FIELD("from:", SHOWN_FIELD(r + MSG_SENDER, MSG_NAME_SIZE));
    PRINT_FIELD("to:", SHOWN_FIELD(r + MSG_ADDRESSEE, MSG_NAME_SIZE));
    PRINT_FIELD("subject:", SHOWN_FIELD(r + MSG_TOPIC, MSG_NAME_SIZE));
    PRINT_FIELD("date:", SHOWN_FIELD(r + MSG_DATE, MSG_DATE_SIZE));
    PRINT_FIELD("time:", SHOWN_FIELD(r + MSG_TIME, MSG_TIME_SIZE));
    PRINT_FIELD("weekday:", std::to_string(r[MSG_WEEKDAY]) + " (" + WEEKDAY_NAME(r[MSG_WEEKDAY]) + ")");
    PRINT_FIELD("privacy:", std::to_string(r[MSG_PERM_PRIV]) + " (" + PRIVACY_CODE(r[MSG_PERM_PRIV]) +
                                ", " + PRIVACY_NAME(r[MSG_PERM_PRIV]) + ")");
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
void PRINT_TEXT(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        size_t cut = end > start && text[end - 1] == '\r' && end < text.size() ? end - 1 : end;
        PRINT_LINE("    " + SHOWN_BYTES(reinterpret_cast<const uint8_t*>(text.data()) + start,
                                        cut - start));
        start = next;
    }
}

// Prints the message's text block; false when it is not there.
bool SHOW_TEXT(const std::string& base, uint16_t number) {
    MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(number);
    std::string file = MESSAGE_TEXT_FILE_NAME(base, place.file_number);
    PRINT_FIELD("text file:", file);
    PRINT_FIELD("marker:", std::string(1, place.marker_digit));
    std::vector<TEXT_BLOCK> blocks;
    if (!READ_TEXT_BLOCKS(file, blocks)) {
        FAIL("cannot open " + file);
        return false;
    }
    for (const TEXT_BLOCK& block : blocks) {
        if (block.marker != place.marker_digit) continue;
        PRINT_LINE("text:");
        PRINT_TEXT(block.text);
        return true;
    }
    FAIL("no block under marker " + std::string(1, place.marker_digit) + " in " + file);
    return false;
}

// A message number as typed: at most five decimal digits, leading zeros included.
bool PARSE_MESSAGE_NUMBER(const std::string& word, uint16_t& number) {
    uint32_t value = 0;
    if (word.size() > 5 || !PARSE_NUMBER(word, MSG_NUMBER_MAX, NUMBER_FORM::DECIMAL, value))
        return false;
    number = static_cast<uint16_t>(value);
    return true;
}

int SHOW(const std::string& base, const std::string& number_word) {
    uint16_t number = 0;
    if (!PARSE_MESSAGE_NUMBER(number_word, number)) return BAD("bad message number " + number_word);
    OPEN_BASE open;
    std::string control;
    if (!READ_BASE(base, open, control)) return NOT_DONE;
    int status = DONE;
    bool found = false;
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        const uint8_t* r = RECORD_AT(control, i);
        if (NUMBER_OF(r) != number) continue;
        if (found) PRINT_LINE("");
        found = true;
        PRINT_RECORD(r, i);
        if (!SHOW_TEXT(base, number)) status = NOT_DONE;
    }
    CLOSE_MESSAGE_BASE(open);
    if (!found) return FAIL("no message numbered " + std::to_string(number) + " in " +
                            open.control_name);
    return status;
}

// The check's findings, one line each.
struct FINDINGS {
    int count = 0;
    void add(const std::string& kind, const std::string& detail) {
        PRINT_LINE(kind + ": " + detail);
        ++count;
    }
};

void CHECK_RECORDS(const std::string& control, const std::string& control_name, FINDINGS& found) {
    size_t partial = control.size() % MSG_RECORD_SIZE;
    if (partial != 0)
        found.add("partial record", control_name + " is " + std::to_string(control.size()) +
                                        " bytes: its last " + std::to_string(partial) +
                                        " bytes at offset " + std::to_string(control.size() - partial) +
                                        " are no whole record");
    for (size_t i = 1; i < WHOLE_RECORDS(control); ++i) {
        uint16_t before = NUMBER_OF(RECORD_AT(control, i - 1));
        uint16_t number = NUMBER_OF(RECORD_AT(control, i));
        if (number <= before)
            found.add("out of order", "record " + std::to_string(i + 1) + " (offset " +
                                          std::to_string(i * MSG_RECORD_SIZE) + ") has number " +
                                          std::to_string(number) + " after number " +
                                          std::to_string(before));
    }
}

// The numbers of the base's text files, from their names: five digits and ".MES".
std::set<uint16_t> TEXT_FILE_NUMBERS(const std::string& base) {
    std::set<uint16_t> numbers;
    for (const std::string& name : DOS_FIND_ALL(base + "\\ZUMSGS\\?????.MES", FILES_ONLY)) {
        if (!std::all_of(name.begin(), name.begin() + 5, [](char c) { return c >= '0' && c <= '9'; })) continue;
        unsigned long number = std::stoul(name.substr(0, 5));
        if (number <= 0xFFFF) numbers.insert(static_cast<uint16_t>(number));
    }
    return numbers;
}

void CHECK_BLOCKS(const std::string& base, const std::string& control, FINDINGS& found) {
    // The marker digits that the records give each text file.
    std::map<uint16_t, std::set<char>> owned;
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(NUMBER_OF(RECORD_AT(control, i)));
        owned[place.file_number].insert(place.marker_digit);
    }
    std::map<uint16_t, std::vector<TEXT_BLOCK>> files;
    std::set<uint16_t> unreadable;
    for (const auto& [file_number, digits] : owned) {
        if (!READ_TEXT_BLOCKS(MESSAGE_TEXT_FILE_NAME(base, file_number), files[file_number]))
            unreadable.insert(file_number);
    }
    // A text file that no record names yet may hold the blocks of postings that
    // never got their record.
    for (uint16_t file_number : TEXT_FILE_NUMBERS(base)) {
        if (owned.count(file_number)) continue;
        READ_TEXT_BLOCKS(MESSAGE_TEXT_FILE_NAME(base, file_number), files[file_number]);
    }
    for (size_t i = 0; i < WHOLE_RECORDS(control); ++i) {
        uint16_t number = NUMBER_OF(RECORD_AT(control, i));
        MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(number);
        std::string file = MESSAGE_TEXT_FILE_NAME(base, place.file_number);
        std::string marker(1, place.marker_digit);
        int blocks = 0;
        for (const TEXT_BLOCK& block : files[place.file_number])
            if (block.marker == place.marker_digit) ++blocks;
        if (unreadable.count(place.file_number))
            found.add("missing block", "message " + std::to_string(number) + ": " + file +
                                           " cannot be opened");
        else if (blocks == 0)
            found.add("missing block", "message " + std::to_string(number) +
                                           " has no block under marker " + marker + " in " + file);
        else if (blocks > 1)
            found.add("duplicate block", "message " + std::to_string(number) + " has " +
                                             std::to_string(blocks) + " blocks under marker " +
                                             marker + " in " + file);
    }
    for (const auto& [file_number, blocks] : files) {
        for (const TEXT_BLOCK& block : blocks) {
            if (owned[file_number].count(block.marker)) continue;
            found.add("stray block",
                      MESSAGE_TEXT_FILE_NAME(base, file_number) + " holds a block under marker " +
                          SHOWN_BYTES(reinterpret_cast<const uint8_t*>(&block.marker), 1) +
                          " at offset " + std::to_string(block.offset) + " that no message owns");
        }
    }
}

int CHECK(const std::string& base) {
    OPEN_BASE open;
    std::string control;
    if (!READ_BASE(base, open, control)) return NOT_DONE;
    FINDINGS found;
    CHECK_RECORDS(control, open.control_name, found);
    CHECK_BLOCKS(base, control, found);
    CLOSE_MESSAGE_BASE(open);
    if (found.count != 0) return NOT_DONE;
    size_t records = WHOLE_RECORDS(control);
    std::string numbers = records == 0 ? "" :
        ", numbers " + std::to_string(NUMBER_OF(RECORD_AT(control, 0))) + " to " +
            std::to_string(NUMBER_OF(RECORD_AT(control, records - 1)));
    const char* noun = records == 1 ? " message" : " messages";
    PRINT_LINE("sound: " + std::to_string(records) + noun + numbers +
               ", every text present once under its marker");
    return DONE;
}

}  // namespace

int RUN_BASE_COMMAND(const TOOL_RUN&, const std::vector<std::string>& words) {
    if (words.size() == 2 && words[0] == "list") return LIST(words[1]);
    if (words.size() == 3 && words[0] == "show") return SHOW(words[1], words[2]);
    if (words.size() == 2 && words[0] == "check") return CHECK(words[1]);
    return BAD("base takes list BASE, show BASE NUMBER or check BASE");
}
