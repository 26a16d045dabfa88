#include "memotool/base_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "host/message_record.h"
#include "memotool/command_status.h"
#include "memotool/json_text.h"
#include "memotool/message_base_files.h"
#include "memotool/shown_text.h"
#include "platform/dos_directory.h"

namespace {

// Find-first's attribute for files, not directories.
constexpr unsigned FILES_ONLY = 0x07;

// The check's findings, one line each: "KIND: DETAIL", or with --json an object of
// the kind, the detail and the facts that FACTS adds.
struct FINDINGS {
    const TOOL_RUN& tool;
    int count = 0;
    void add(const std::string& kind, const std::string& detail,
             const std::function<void(JSON_OBJECT&)>& facts) {
        ++count;
        if (!tool.JSON) {
            std::puts((kind + ": " + detail).c_str());
            return;
        }
        JSON_OBJECT object;
        object.ADD_TEXT("finding", kind).ADD_TEXT("detail", detail);
        facts(object);
        std::puts(object.LINE().c_str());
    }
};

void CHECK_RECORDS(const std::string& control, const std::string& control_name, FINDINGS& found) {
    size_t partial = control.size() % MSG_RECORD_SIZE;
    size_t partial_offset = control.size() - partial;
    if (partial != 0)
        found.add("partial record",
                  control_name + " is " + std::to_string(control.size()) + " bytes: its last " +
                      std::to_string(partial) + " bytes at offset " + std::to_string(partial_offset) +
                      " are no whole record",
                  [&](JSON_OBJECT& o) {
                      o.ADD_TEXT("file", control_name)
                          .ADD_NUMBER("offset", static_cast<long long>(partial_offset))
                          .ADD_NUMBER("bytes", static_cast<long long>(partial));
                  });
    for (size_t i = 1; i < WHOLE_RECORDS(control); ++i) {
        uint16_t before = NUMBER_OF(RECORD_AT(control, i - 1));
        uint16_t number = NUMBER_OF(RECORD_AT(control, i));
        if (number > before) continue;
        found.add("out of order",
                  "record " + std::to_string(i + 1) + " (offset " + std::to_string(i * MSG_RECORD_SIZE) +
                      ") has number " + std::to_string(number) + " after number " + std::to_string(before),
                  [&](JSON_OBJECT& o) {
                      o.ADD_NUMBER("record", static_cast<long long>(i + 1))
                          .ADD_NUMBER("offset", static_cast<long long>(i * MSG_RECORD_SIZE))
                          .ADD_NUMBER("number", number)
                          .ADD_NUMBER("after", before);
                  });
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

// The facts of a finding about message NUMBER's block under MARKER in FILE.
std::function<void(JSON_OBJECT&)> BLOCK_FACTS(const TOOL_RUN& tool, uint16_t number, const std::string& file,
                                              const char& marker) {
    return [&tool, number, &file, &marker](JSON_OBJECT& o) {
        o.ADD_NUMBER("number", number)
            .ADD_TEXT("file", file)
            .ADD_JSON("marker", JSON_STORED(tool, reinterpret_cast<const uint8_t*>(&marker), 1));
    };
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
        auto facts = BLOCK_FACTS(found.tool, number, file, place.marker_digit);
        int blocks = 0;
        for (const TEXT_BLOCK& block : files[place.file_number])
            if (block.marker == place.marker_digit) ++blocks;
        if (unreadable.count(place.file_number))
            found.add("missing block", "message " + std::to_string(number) + ": " + file + " cannot be opened",
                      facts);
        else if (blocks == 0)
            found.add("missing block",
                      "message " + std::to_string(number) + " has no block under marker " + marker + " in " + file,
                      facts);
        else if (blocks > 1)
            found.add("duplicate block",
                      "message " + std::to_string(number) + " has " + std::to_string(blocks) +
                          " blocks under marker " + marker + " in " + file,
                      [&](JSON_OBJECT& o) {
                          facts(o);
                          o.ADD_NUMBER("blocks", blocks);
                      });
    }
    for (const auto& [file_number, blocks] : files) {
        const std::string file = MESSAGE_TEXT_FILE_NAME(base, file_number);
        for (const TEXT_BLOCK& block : blocks) {
            if (owned[file_number].count(block.marker)) continue;
            const uint8_t* marker = reinterpret_cast<const uint8_t*>(&block.marker);
            found.add("stray block",
                      file + " holds a block under marker " + SHOWN_BYTES(found.tool, marker, 1) + " at offset " +
                          std::to_string(block.offset) + " that no message owns",
                      [&](JSON_OBJECT& o) {
                          o.ADD_TEXT("file", file)
                              .ADD_JSON("marker", JSON_STORED(found.tool, marker, 1))
                              .ADD_NUMBER("offset", block.offset);
                      });
        }
    }
}

// The line of a sound base, or with --json the summary object of every check.
void PRINT_SUMMARY(const TOOL_RUN& tool, const std::string& control, int findings) {
    size_t records = WHOLE_RECORDS(control);
    if (tool.JSON) {
        auto number_at = [&](size_t i) { return records == 0 ? "null" : std::to_string(NUMBER_OF(RECORD_AT(control, i))); };
        JSON_OBJECT summary;
        summary.ADD_BOOL("sound", findings == 0)
            .ADD_NUMBER("messages", static_cast<long long>(records))
            .ADD_JSON("first_number", number_at(0))
            .ADD_JSON("last_number", number_at(records - 1))
            .ADD_NUMBER("findings", findings);
        std::puts(summary.LINE().c_str());
        return;
    }
    if (findings != 0) return;
    std::string numbers = records == 0 ? "" :
        ", numbers " + std::to_string(NUMBER_OF(RECORD_AT(control, 0))) + " to " +
            std::to_string(NUMBER_OF(RECORD_AT(control, records - 1)));
    const char* noun = records == 1 ? " message" : " messages";
    std::puts(("sound: " + std::to_string(records) + noun + numbers +
               ", every text present once under its marker").c_str());
}

}  // namespace

int CHECK_BASE(const TOOL_RUN& tool, const std::string& base) {
    OPEN_BASE open;
    std::string control;
    std::string error;
    if (!OPEN_MESSAGE_BASE(base, open, control, error)) return FAIL(error);
    FINDINGS found{tool};
    CHECK_RECORDS(control, open.control_name, found);
    CHECK_BLOCKS(base, control, found);
    CLOSE_MESSAGE_BASE(open);
    PRINT_SUMMARY(tool, control, found.count);
    return found.count == 0 ? DONE : NOT_DONE;
}
