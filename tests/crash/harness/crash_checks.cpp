#include "crash/harness/crash_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/test_support.h"
#include "dram/dram_internal.h"
#include "host/message_record.h"
#include "host/text_blocks.h"
#include "memotool/in_process.h"
#include "support/byte_image.h"

std::vector<std::string> BASE_FINDINGS(const std::string& base_dir) {
    RunResult r = RUN_IN_PROCESS({"base", "check", base_dir});
    std::vector<std::string> findings;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) findings.push_back(line);
    if (r.exit_code == 0 && findings.size() == 1 && findings[0].rfind("sound: ", 0) == 0) return {};
    EXPECT_EQ(r.exit_code, 1) << r.out;
    return findings;
}

std::optional<std::string> READER_TEXT(const std::string& base_dir, uint16_t number) {
    MESSAGE_TEXT_PLACE place = TEXT_PLACE_OF(number);
    std::vector<TEXT_BLOCK> blocks;
    if (!READ_TEXT_BLOCKS(MESSAGE_TEXT_FILE_NAME(base_dir, place.file_number), blocks)) return std::nullopt;
    for (const TEXT_BLOCK& block : blocks)
        if (block.marker == place.marker_digit) return block.text;
    return std::nullopt;
}

namespace {

// The upper-cased name of the record at NUMBER; empty when the data file does not
// hold the record.
std::string UPPER_NAME_AT(const std::string& data, uint16_t number) {
    const size_t at = static_cast<size_t>(number) * USER_RECORD_SIZE;
    if (at + USER_RECORD_SIZE > data.size()) return "";
    char name[80];
    KEY_COPY(name, reinterpret_cast<const uint8_t*>(data.data()) + at, USER_RECORD_SIZE, USER_NAME);
    return name;
}

IDX_RECORD ENTRY_AT(const std::string& index, size_t offset) {
    IDX_RECORD entry;
    IDX_FROM_BYTES(&entry, reinterpret_cast<const uint8_t*>(index.data()) + offset);
    return entry;
}

}  // namespace

USER_FILE_IMAGE USER_FILE_IMAGE::READ(const std::string& dir) {
    return {read_file(dir + "/_USER.CTL"), read_file(dir + "/_USER.IDX")};
}

std::string USER_FILE_IMAGE::RECORD(uint16_t number) const {
    const size_t at = static_cast<size_t>(number) * USER_RECORD_SIZE;
    return at + USER_RECORD_SIZE <= data.size() ? data.substr(at, USER_RECORD_SIZE) : "";
}

uint16_t USER_FILE_IMAGE::FIND(const std::string& name) const {
    if (index.size() < 2 * IDX_RECORD_SIZE) return 0;
    DRAM_FCB hasher{};
    std::snprintf(hasher.STRING_KEY, sizeof hasher.STRING_KEY, "%s", name.c_str());
    HASH_PROBE probe{};
    probe.HASH_CRC = CRC_CALC(&hasher);
    probe.HASH_MAX = static_cast<uint16_t>(index.size() / IDX_RECORD_SIZE - 1);
    START_HASH(probe);
    do {
        const IDX_RECORD entry = ENTRY_AT(index, SLOT_OFFSET(probe.HASH_VALUE));
        if (entry.HASH_PTR == 0) return 0;
        if (entry.HASH_CODE == probe.HASH_CRC && UPPER_NAME_AT(data, entry.HASH_PTR) == hasher.STRING_KEY)
            return entry.HASH_PTR;
    } while (NEXT_HASH(probe) == 1);
    return 0;
}

std::vector<std::string> USER_FILE_FINDINGS(const USER_FILE_IMAGE& pair) {
    std::vector<std::string> findings;
    if (pair.data.size() % USER_RECORD_SIZE != 0)
        findings.push_back("partial record: the data file is " + std::to_string(pair.data.size()) + " bytes");
    if (pair.index.size() % IDX_RECORD_SIZE != 0 || pair.index.size() < 2 * IDX_RECORD_SIZE) {
        findings.push_back("no table: the index is " + std::to_string(pair.index.size()) + " bytes");
        return findings;
    }
    for (size_t at = IDX_RECORD_SIZE; at < pair.index.size(); at += IDX_RECORD_SIZE) {
        const IDX_RECORD entry = ENTRY_AT(pair.index, at);
        if (entry.HASH_PTR == 0 || entry.HASH_DEL_FLG != 0) continue;
        const std::string where = "the live entry at offset " + std::to_string(at);
        const std::string name = UPPER_NAME_AT(pair.data, entry.HASH_PTR);
        if (pair.RECORD(entry.HASH_PTR).empty())
            findings.push_back("past the end: " + where + " points past the data file");
        else if (pair.FIND(name) != entry.HASH_PTR)
            findings.push_back("unreachable: " + where + " is not where a read of " + name + " leads");
    }
    return findings;
}
