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
#include "platform/dos_error.h"
#include "platform/dos_file.h"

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

// What the first pass over the records found: how many, their first and last
// numbers, and the marker digits they give each text file.
struct RecordSummary {
    size_t records = 0;
    uint16_t first = 0;
    uint16_t last = 0;
    std::map<uint16_t, std::set<char>> owned;
};

void report_partial(int64_t length, const std::string& control_name, Findings& found) {
    const int64_t partial = length % msg_record_size;
    const int64_t partial_offset = length - partial;
    if (partial == 0) return;
    found.add("partial record",
              control_name + " is " + std::to_string(length) + " bytes: its last " + std::to_string(partial) +
                  " bytes at offset " + std::to_string(partial_offset) + " are no whole record",
              [&](JsonObject& o) {
                  o.add_text("file", control_name)
                      .add_number("offset", static_cast<long long>(partial_offset))
                      .add_number("bytes", static_cast<long long>(partial));
              });
}

// The first pass: the records' order and what they own. False on a read failure.
bool check_records(int handle, RecordSummary& summary, Findings& found) {
    return for_each_control_record(handle, [&](size_t i, const uint8_t* record) {
        const uint16_t number = number_of(record);
        const MessageTextPlace place = text_place_of(number);
        summary.owned[place.file_number].insert(place.marker_digit);
        if (i == 0) summary.first = number;
        const uint16_t before = summary.last;
        summary.last = number;
        summary.records = i + 1;
        if (i == 0 || number > before) return;
        found.add("out of order",
                  "record " + std::to_string(i + 1) + " (offset " + std::to_string(i * msg_record_size) +
                      ") has number " + std::to_string(number) + " after number " + std::to_string(before),
                  [&](JsonObject& o) {
                      o.add_number("record", static_cast<long long>(i + 1))
                          .add_number("offset", static_cast<long long>(i * msg_record_size))
                          .add_number("number", number)
                          .add_number("after", before);
                  });
    });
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

// What a text file holds, without its texts: the blocks under each marker, and
// where the blocks lie that no record owns. UNREADABLE says why a file a record
// names could not be read.
struct TextFileSummary {
    std::map<char, int> blocks;
    std::vector<std::pair<char, int64_t>> strays;
    std::string unreadable;
};

TextFileSummary summarise_text_file(const std::string& file, const std::set<char>& owned) {
    TextFileSummary summary;
    std::vector<TextBlock> blocks;
    if (!read_text_blocks(file, blocks)) {
        const bool cause_known = dos_open_cause() != DosOpenCause::other;
        summary.unreadable = cause_known ? cannot_open(file) : file + " cannot be opened";
        return summary;
    }
    for (const TextBlock& block : blocks) {
        ++summary.blocks[block.marker];
        if (!owned.count(block.marker)) summary.strays.emplace_back(block.marker, block.offset);
    }
    return summary;
}

// The second pass over the records: each one's block in the summaries of the files.
bool check_blocks(int handle, const std::string& base, const std::map<uint16_t, TextFileSummary>& files,
                  Findings& found) {
    return for_each_control_record(handle, [&](size_t, const uint8_t* record) {
        uint16_t number = number_of(record);
        MessageTextPlace place = text_place_of(number);
        std::string file = message_text_file_name(base, place.file_number);
        std::string marker(1, place.marker_digit);
        auto facts = block_facts(found.tool, number, file, place.marker_digit);
        const TextFileSummary& summary = files.at(place.file_number);
        auto counted = summary.blocks.find(place.marker_digit);
        const int blocks = counted == summary.blocks.end() ? 0 : counted->second;
        if (!summary.unreadable.empty())
            found.add("missing block", "message " + std::to_string(number) + ": " + summary.unreadable, facts);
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
    });
}

void report_strays(const std::string& base, const std::map<uint16_t, TextFileSummary>& files, Findings& found) {
    for (const auto& [file_number, summary] : files) {
        const std::string file = message_text_file_name(base, file_number);
        for (const auto& stray : summary.strays) {
            // A copy, not the binding: a lambda cannot capture a structured binding in
            // every compiler this builds with.
            const auto offset = stray.second;
            const uint8_t* marker = reinterpret_cast<const uint8_t*>(&stray.first);
            found.add("stray block",
                      file + " holds a block under marker " + shown_bytes(found.tool, marker, 1) + " at offset " +
                          std::to_string(offset) + " that no message owns",
                      [&](JsonObject& o) {
                          o.add_text("file", file)
                              .add_json("marker", json_stored(found.tool, marker, 1))
                              .add_number("offset", offset);
                      });
        }
    }
}

// The line of a sound base, or with --json the summary object of every check.
void print_summary(const ToolRun& tool, const RecordSummary& records, int findings) {
    if (tool.json) {
        auto number = [&](uint16_t n) { return records.records == 0 ? "null" : std::to_string(n); };
        JsonObject summary;
        summary.add_bool("sound", findings == 0)
            .add_number("messages", static_cast<long long>(records.records))
            .add_json("first_number", number(records.first))
            .add_json("last_number", number(records.last))
            .add_number("findings", findings);
        std::puts(summary.line().c_str());
        return;
    }
    if (findings != 0) return;
    std::string numbers = records.records == 0 ? "" :
        ", numbers " + std::to_string(records.first) + " to " + std::to_string(records.last);
    const char* noun = records.records == 1 ? " message" : " messages";
    std::puts(("sound: " + std::to_string(records.records) + noun + numbers +
               ", every text present once under its marker").c_str());
}

}  // namespace

int check_base(const ToolRun& tool, const std::string& base) {
    OpenBase open;
    std::string error;
    if (!open_message_base(base, open, error)) return fail(error);
    const int handle = open.handle.get();
    Findings found{tool};
    RecordSummary records;
    report_partial(dos_file_length(handle), open.control_name, found);
    if (!check_records(handle, records, found)) return fail("cannot read " + open.control_name);
    // A text file that no record names yet may hold the blocks of postings that
    // never got their record.
    std::map<uint16_t, TextFileSummary> files;
    for (const auto& [file_number, digits] : records.owned)
        files[file_number] = summarise_text_file(message_text_file_name(base, file_number), digits);
    for (uint16_t file_number : text_file_numbers(base))
        if (!records.owned.count(file_number))
            files[file_number] = summarise_text_file(message_text_file_name(base, file_number), {});
    if (!check_blocks(handle, base, files, found)) return fail("cannot read " + open.control_name);
    report_strays(base, files, found);
    close_message_base(open);
    print_summary(tool, records, found.count);
    return found.count == 0 ? done : not_done;
}
