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
constexpr unsigned files_only = 0x07;

// The check's findings, one line each: "KIND: DETAIL", or with --json an object of
// the kind, the detail and the facts that FACTS adds.
struct Findings {
    const ToolRun& tool;
    int count = 0;
    void add(const std::string& kind, const std::string& detail,
             const std::function<void(JsonObject&)>& facts) {
        ++count;
        if (!tool.json) {
            std::puts((kind + ": " + detail).c_str());
            return;
        }
        JsonObject object;
        object.add_text("finding", kind).add_text("detail", detail);
        facts(object);
        std::puts(object.line().c_str());
    }
};

void check_records(const std::string& control, const std::string& control_name, Findings& found) {
    size_t partial = control.size() % msg_record_size;
    size_t partial_offset = control.size() - partial;
    if (partial != 0)
        found.add("partial record",
                  control_name + " is " + std::to_string(control.size()) + " bytes: its last " +
                      std::to_string(partial) + " bytes at offset " + std::to_string(partial_offset) +
                      " are no whole record",
                  [&](JsonObject& o) {
                      o.add_text("file", control_name)
                          .add_number("offset", static_cast<long long>(partial_offset))
                          .add_number("bytes", static_cast<long long>(partial));
                  });
    for (size_t i = 1; i < whole_records(control); ++i) {
        uint16_t before = number_of(record_at(control, i - 1));
        uint16_t number = number_of(record_at(control, i));
        if (number > before) continue;
        found.add("out of order",
                  "record " + std::to_string(i + 1) + " (offset " + std::to_string(i * msg_record_size) +
                      ") has number " + std::to_string(number) + " after number " + std::to_string(before),
                  [&](JsonObject& o) {
                      o.add_number("record", static_cast<long long>(i + 1))
                          .add_number("offset", static_cast<long long>(i * msg_record_size))
                          .add_number("number", number)
                          .add_number("after", before);
                  });
    }
}

// The numbers of the base's text files, from their names: five digits and ".MES".
std::set<uint16_t> text_file_numbers(const std::string& base) {
    std::set<uint16_t> numbers;
    for (const std::string& name : dos_find_all(base + "\\ZUMSGS\\?????.MES", files_only)) {
        if (!std::all_of(name.begin(), name.begin() + 5, [](char c) { return c >= '0' && c <= '9'; })) continue;
        unsigned long number = std::stoul(name.substr(0, 5));
        if (number <= 0xFFFF) numbers.insert(static_cast<uint16_t>(number));
    }
    return numbers;
}

// The facts of a finding about message NUMBER's block under MARKER in FILE.
std::function<void(JsonObject&)> block_facts(const ToolRun& tool, uint16_t number, const std::string& file,
                                              const char& marker) {
    return [&tool, number, &file, &marker](JsonObject& o) {
        o.add_number("number", number)
            .add_text("file", file)
            .add_json("marker", json_stored(tool, reinterpret_cast<const uint8_t*>(&marker), 1));
    };
}

void check_blocks(const std::string& base, const std::string& control, Findings& found) {
    // The marker digits that the records give each text file.
    std::map<uint16_t, std::set<char>> owned;
    for (size_t i = 0; i < whole_records(control); ++i) {
        MessageTextPlace place = text_place_of(number_of(record_at(control, i)));
        owned[place.file_number].insert(place.marker_digit);
    }
    std::map<uint16_t, std::vector<TextBlock>> files;
    std::set<uint16_t> unreadable;
    for (const auto& [file_number, digits] : owned) {
        if (!read_text_blocks(message_text_file_name(base, file_number), files[file_number]))
            unreadable.insert(file_number);
    }
    // A text file that no record names yet may hold the blocks of postings that
    // never got their record.
    for (uint16_t file_number : text_file_numbers(base)) {
        if (owned.count(file_number)) continue;
        read_text_blocks(message_text_file_name(base, file_number), files[file_number]);
    }
    for (size_t i = 0; i < whole_records(control); ++i) {
        uint16_t number = number_of(record_at(control, i));
        MessageTextPlace place = text_place_of(number);
        std::string file = message_text_file_name(base, place.file_number);
        std::string marker(1, place.marker_digit);
        auto facts = block_facts(found.tool, number, file, place.marker_digit);
        int blocks = 0;
        for (const TextBlock& block : files[place.file_number])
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
                      [&](JsonObject& o) {
                          facts(o);
                          o.add_number("blocks", blocks);
                      });
    }
    for (const auto& [file_number, blocks] : files) {
        const std::string file = message_text_file_name(base, file_number);
        for (const TextBlock& block : blocks) {
            if (owned[file_number].count(block.marker)) continue;
            const uint8_t* marker = reinterpret_cast<const uint8_t*>(&block.marker);
            found.add("stray block",
                      file + " holds a block under marker " + shown_bytes(found.tool, marker, 1) + " at offset " +
                          std::to_string(block.offset) + " that no message owns",
                      [&](JsonObject& o) {
                          o.add_text("file", file)
                              .add_json("marker", json_stored(found.tool, marker, 1))
                              .add_number("offset", block.offset);
                      });
        }
    }
}

// The line of a sound base, or with --json the summary object of every check.
void print_summary(const ToolRun& tool, const std::string& control, int findings) {
    size_t records = whole_records(control);
    if (tool.json) {
        auto number_at = [&](size_t i) { return records == 0 ? "null" : std::to_string(number_of(record_at(control, i))); };
        JsonObject summary;
        summary.add_bool("sound", findings == 0)
            .add_number("messages", static_cast<long long>(records))
            .add_json("first_number", number_at(0))
            .add_json("last_number", number_at(records - 1))
            .add_number("findings", findings);
        std::puts(summary.line().c_str());
        return;
    }
    if (findings != 0) return;
    std::string numbers = records == 0 ? "" :
        ", numbers " + std::to_string(number_of(record_at(control, 0))) + " to " +
            std::to_string(number_of(record_at(control, records - 1)));
    const char* noun = records == 1 ? " message" : " messages";
    std::puts(("sound: " + std::to_string(records) + noun + numbers +
               ", every text present once under its marker").c_str());
}

}  // namespace

int check_base(const ToolRun& tool, const std::string& base) {
    OpenBase open;
    std::string control;
    std::string error;
    if (!open_message_base(base, open, control, error)) return fail(error);
    Findings found{tool};
    check_records(control, open.control_name, found);
    check_blocks(base, control, found);
    close_message_base(open);
    print_summary(tool, control, found.count);
    return found.count == 0 ? done : not_done;
}
