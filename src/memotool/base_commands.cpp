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

// A command's arguments, BASE first.
using BaseArgs = std::vector<std::string>;

void print_line(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Copies the base's records for a command; false (with the error printed) when it cannot.
bool copy_base(const std::string& base, ControlCopy& copy) {
    std::string error;
    if (copy_message_base(base, copy, error)) return true;
    fail(error);
    return false;
}

// The end of a command that reads every record of the copy: false when it could not.
int records_read(bool read, const ControlCopy& copy) {
    return read ? done : fail("cannot read " + copy.control_name);
}

// The note on a control file that ends in a partial record: a line of the listing,
// or on standard error where standard output carries JSON alone.
void note_partial_record(bool json, const ControlCopy& copy) {
    const int64_t partial = copy.length % msg_record_size;
    if (partial == 0) return;
    std::fprintf(json ? stderr : stdout, "memotool: %s ends in a partial record of %lld bytes\n",
                 copy.control_name.c_str(), static_cast<long long>(partial));
}

// One line of the listing: the fixed columns, then sender, addressee and subject,
// each as wide as its longest value, and the destination.
struct ListLine {
    std::string head;
    std::string names[3];
    std::string net_node;
};

ListLine list_line(const ToolRun& tool, const uint8_t* r) {
    char number[16];
    std::snprintf(number, sizeof number, "%6u %c ", number_of(r), r[MSG_DELETED] ? 'D' : '-');
    return {number + column(tool, shown_field(tool, r + MSG_DATE, msg_date_size), 9) +
                column(tool, shown_field(tool, r + MSG_TIME, msg_time_size), 6) +
                column(tool, privacy_code(r[MSG_PERM_PRIV]), 5),
            {shown_field(tool, r + MSG_SENDER, msg_name_size), shown_field(tool, r + MSG_ADDRESSEE, msg_name_size),
             shown_field(tool, r + MSG_TOPIC, msg_name_size)},
            net_node(r)};
}

// The listing in two passes over the copy: the widths of the names, then the lines.
bool print_listing(const ToolRun& tool, const ControlCopy& copy) {
    const ListLine heading = {"NUMBER D DATE     TIME  PRIV ", {"FROM", "TO", "SUBJECT"}, "NET/NODE"};
    size_t widths[3] = {0, 0, 0};
    auto widen = [&](const ListLine& line) {
        for (int c = 0; c < 3; ++c) widths[c] = std::max(widths[c], shown_width(tool, line.names[c]));
    };
    auto print = [&](const ListLine& line) {
        std::string text = line.head;
        for (int c = 0; c < 3; ++c) text += column(tool, line.names[c], widths[c] + 2);
        print_line(text + line.net_node);
    };
    widen(heading);
    if (!for_each_control_record(copy.handle(), [&](size_t, const uint8_t* r) { widen(list_line(tool, r)); }))
        return false;
    print(heading);
    return for_each_control_record(copy.handle(), [&](size_t, const uint8_t* r) { print(list_line(tool, r)); });
}

// With --json one object a record, without the texts, which the listing never reads.
int list(const ToolRun& tool, const BaseArgs& args) {
    ControlCopy copy;
    if (!copy_base(args[0], copy)) return not_done;
    const bool read = tool.json ? for_each_control_record(copy.handle(), [&](size_t i, const uint8_t* r) {
        print_line(record_json(tool, r, i).line());
    }) : print_listing(tool, copy);
    if (read) note_partial_record(tool.json, copy);
    return records_read(read, copy);
}

const char* weekday_name(uint8_t weekday) {
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "no weekday";
}

void print_field(const char* label, const std::string& value) {
    std::printf("%-11s%s\n", label, value.c_str());
}

void print_record(const ToolRun& tool, const uint8_t* r, size_t index) {
    print_field("number:", std::to_string(number_of(r)));
    print_field("record:", std::to_string(index + 1) + " at offset " +
                               std::to_string(index * msg_record_size));
    print_field("deleted:", std::to_string(r[MSG_DELETED]));
    print_field("from:", shown_field(tool, r + MSG_SENDER, msg_name_size));
    print_field("to:", shown_field(tool, r + MSG_ADDRESSEE, msg_name_size));
    print_field("subject:", shown_field(tool, r + MSG_TOPIC, msg_name_size));
    print_field("date:", shown_field(tool, r + MSG_DATE, msg_date_size));
    print_field("time:", shown_field(tool, r + MSG_TIME, msg_time_size));
    print_field("weekday:", std::to_string(r[MSG_WEEKDAY]) + " (" + weekday_name(r[MSG_WEEKDAY]) + ")");
    print_field("privacy:", privacy_shown(r[MSG_PERM_PRIV]));
    print_field("net/node:", net_node(r));
    print_field("flags:", std::to_string(r[MSG_FLAGS]));
    print_field("filler:", std::to_string(static_cast<int8_t>(r[MSG_FILLER])));
    print_field("received:", std::to_string(r[MSG_RECEIVED]));
    print_field("replies:", std::to_string(get_u16(r + MSG_REPLY_NO)) + " " +
                                std::to_string(get_u16(r + MSG_REPLY_NO + 2)) + " " +
                                std::to_string(get_u16(r + MSG_REPLY_NO + 4)));
    print_field("original:", std::to_string(get_u16(r + MSG_ORIG_NO)));
}

// The text's lines, each indented, line ends as stored taken as line breaks.
void print_text(const ToolRun& tool, const std::string& text) {
    for (const std::string& line : shown_lines(tool, text)) print_line("    " + line);
}

// Prints the message's record and text block; false when the block is not there.
bool show_message(const ToolRun& tool, const uint8_t* r, size_t index, MessageTexts& texts) {
    MessageText text = texts.find(number_of(r));
    if (tool.json) {
        JsonObject object = record_json(tool, r, index);
        add_message_text(object, tool, text);
        print_line(object.line());
    } else {
        print_record(tool, r, index);
        print_field("text file:", text.file);
        print_field("marker:", std::string(1, text.marker));
        if (text.block != nullptr) {
            print_line("text:");
            print_text(tool, text.block->text);
        }
    }
    if (text.block == nullptr) fail(text.problem);
    return text.block != nullptr;
}

// A message number as typed: at most five decimal digits, leading zeros included.
bool parse_message_number(const std::string& word, uint16_t& number) {
    uint32_t value = 0;
    if (word.size() > 5 || !parse_number(word, msg_number_max, NumberForm::decimal, value))
        return false;
    number = static_cast<uint16_t>(value);
    return true;
}

// The records are read straight from the control file, which stays locked until the
// texts of the messages found have been shown.
int show(const ToolRun& tool, const BaseArgs& args) {
    const std::string& base = args[0];
    const std::string& number_word = args[1];
    uint16_t number = 0;
    if (!parse_message_number(number_word, number)) return bad("bad message number " + number_word);
    OpenBase open;
    std::string error;
    if (!open_message_base(base, open, error)) return fail(error);
    MessageTexts texts(base);
    int status = done;
    bool found = false;
    const bool read = for_each_control_record(open.handle.get(), [&](size_t i, const uint8_t* r) {
        if (number_of(r) != number) return;
        if (found && !tool.json) print_line("");
        found = true;
        if (!show_message(tool, r, i, texts)) status = not_done;
    });
    close_message_base(open);
    if (!read) return fail("cannot read " + open.control_name);
    if (!found) return fail("no message numbered " + std::to_string(number) + " in " +
                            open.control_name);
    return status;
}

// Every record with its text, one JSON object a line, written as it is read: the
// records are copied under the posters' lock, which goes before the text files are
// read, and only the blocks of one text file at a time are held.
int export_base(const ToolRun& tool, const BaseArgs& args) {
    ControlCopy copy;
    if (!copy_base(args[0], copy)) return not_done;
    MessageTexts texts(args[0]);
    const bool read = for_each_control_record(copy.handle(), [&](size_t i, const uint8_t* r) {
        JsonObject object = record_json(tool, r, i);
        add_message_text(object, tool, texts.find(number_of(r)));
        print_line(object.line());
    });
    if (read) note_partial_record(true, copy);
    return records_read(read, copy);
}

int check(const ToolRun& tool, const BaseArgs& args) { return check_base(tool, args[0]); }

const CommandRow<WordsCommand> commands[] = {
    {"list", "BASE", "", list, "--json"},
    {"show", "BASE NUMBER", "", show, "--json"},
    {"check", "BASE", "", check, "--json"},
    {"export", "BASE", "   (every message and its text, as JSON Lines)", export_base, "--json"},
};

}  // namespace

CommandTable base_table() { return table_of("base", commands); }

int run_base_command(const ToolRun& tool, const std::vector<std::string>& words) {
    const auto* command = words.empty() ? nullptr : row_named(commands, words[0]);
    if (command == nullptr || words.size() != 1 + argument_count(command->arguments))
        return bad("base takes " + commands_listed(base_table(), true));
    return command->run(tool, {words.begin() + 1, words.end()});
}
