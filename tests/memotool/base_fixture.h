// A message base laid out by hand for memotool's base commands: control records
// with the fields at the offsets the host reads, and text blocks under their markers.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/test_support.h"

struct Message {
    uint16_t number;
    std::string from, to, subject;
    uint8_t privacy = 0;
    int16_t net = 0, node = 0;
    uint8_t deleted = 0;
};

inline void put_text(std::string& record, size_t offset, const std::string& text) {
    record.replace(offset, text.size(), text);
}

inline void put_u16(std::string& record, size_t offset, uint16_t value) {
    record[offset] = static_cast<char>(value & 0xFF);
    record[offset + 1] = static_cast<char>(value >> 8);
}

// The 128-byte control record, its fields at the offsets the host reads.
inline std::string control_record(const Message& m) {
    std::string r(128, '\0');
    r[0] = static_cast<char>(m.deleted);
    put_u16(r, 1, m.number);
    put_text(r, 3, m.from);
    put_text(r, 34, m.to);
    put_text(r, 65, m.subject);
    put_text(r, 96, " 4-24-94");
    put_u16(r, 105, static_cast<uint16_t>(m.net));
    put_text(r, 107, "09:05");
    r[113] = 1;
    put_u16(r, 116, static_cast<uint16_t>(m.node));
    r[118] = static_cast<char>(m.privacy);
    return r;
}

// One block of a message text file: line end, marker line, the text.
inline std::string block(char marker, const std::string& text) {
    return std::string("\r\n\x18SOM") + marker + "\r\n" + text;
}

inline const std::vector<Message> messages = {
    {1, "SYSOP", "SAM SAMPLE", "Welcome aboard", 0, 0, 0, 0},
    {2, "JANE DOE", "\x15NALL", "Tab\there", 1, 0, 0, 1},
    {3, "SYSOP", "JANE DOE", "Network news", 2, 123, 456, 0},
};

// A base of three messages whose texts lie in 00001.MES under the markers 0 to 2.
class BaseCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        make_dirs(root / "BASE/ZUMSGS");
        for (const Message& m : messages) control += control_record(m);
        texts = block('0', "Dear SAM\r\nwelcome.\r\n") + block('1', "Bell\x07 and \\ here\r\n") +
                block('2', "Last line without a line end");
        write_all();
    }
    void write_all() {
        write_file(base() + "/MESSAGE.CTL", control);
        write_file(base() + "/ZUMSGS/00001.MES", texts);
    }
    std::string base() const { return root / "BASE"; }
    RunResult memotool(const std::vector<std::string>& args) {
        ProcessOptions options;
        options.env["MEMOCAST_DRIVE_D"] = root.path();
        return run_program(MEMOTOOL_BIN, args, options);
    }

    TempDir root;
    std::string control;
    std::string texts;
};
