/*
 * Turns the state of a base and its user file into findings, text and test failures. BASE_FINDINGS
 * runs the checker in this process, and READER_TEXT picks one block out of a text file.
 * EXPECT_USER_FILE_SOUND decodes the raw index bytes itself and then holds each live entry against
 * KEYED_READ, so that the stored structure and the record manager's own lookup must agree.
 */
#include "crash/crash_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/test_support.h"
#include "dram/dram.h"
#include "host/message_record.h"
#include "host/text_blocks.h"
#include "memotool/in_process.h"
#include "support/byte_image.h"

std::vector<std::string> BASE_FINDINGS(const std::string& base_dir) {
    RunResult r = RUN_IN_PROCESS({"base", "check", base_dir});
    std::vector<std::string> findings;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) findings.push_back(line);
    // Exit code 0 counts as sound only together with a single "sound: " line. Otherwise the exit
    // code must be 1, and the lines are returned even when that expectation fails.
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

// The record manager's own keyed read of NAME in the pair: the record number its
// entry points at, 0 when the read finds none.
uint16_t KEYED_READ(const std::string& lan_dir, const std::string& name) {
    DRAM_BLOCK block(ALLOCATE_FCB());
    block->DAT_RECSIZE = USER_RECORD_SIZE;
    block->DAT_KEYPOS = USER_NAME;
    block->DAT_KEYTYPE = 0;
    std::snprintf(block->DRAM_PATH, sizeof block->DRAM_PATH, "%s/", lan_dir.c_str());
    std::strcpy(block->DRAM_FNAME, "_USER");
    if (DRAM(DRAM_CODE_OPEN, block.get()) != 0) return 0;
    std::snprintf(block->STRING_KEY, sizeof block->STRING_KEY, "%s", name.c_str());
    // 0 can stand for no result because the caller skips entries whose HASH_PTR is 0.
    return DRAM(DRAM_CODE_READ, block.get()) < 0 ? 0 : block->IDX_REC->HASH_PTR;
}

}  // namespace

void EXPECT_USER_FILE_SOUND(const std::string& lan_dir) {
    const std::string data = read_file(lan_dir + "/_USER.CTL");
    const std::string index = read_file(lan_dir + "/_USER.IDX");
    EXPECT_EQ(data.size() % USER_RECORD_SIZE, 0u) << "the data file ends in a piece of a record";
    ASSERT_EQ(index.size() % IDX_RECORD_SIZE, 0u) << "the index ends in a piece of an entry";
    ASSERT_GE(index.size(), 2u * IDX_RECORD_SIZE) << "the index holds no slot";
    const auto* bytes = reinterpret_cast<const uint8_t*>(index.data());
    // The walk starts one IDX_RECORD_SIZE in, at the first slot, which is why the check above asks
    // for at least two.
    for (size_t at = IDX_RECORD_SIZE; at < index.size(); at += IDX_RECORD_SIZE) {
        IDX_RECORD entry;
        IDX_FROM_BYTES(&entry, bytes + at);
        if (entry.HASH_PTR == 0 || entry.HASH_DEL_FLG != 0) continue;
        const size_t record_at = static_cast<size_t>(entry.HASH_PTR) * USER_RECORD_SIZE;
        // Record numbers count from the file's start: a HASH_PTR of 3 needs the data to reach 4 *
        // USER_RECORD_SIZE.
        if (record_at + USER_RECORD_SIZE > data.size()) {
            ADD_FAILURE() << "the live entry at offset " << at << " points past the data file";
            continue;
        }
        std::string name = data.substr(record_at + USER_NAME, USER_NAME_SIZE);
        // A name that fills all USER_NAME_SIZE bytes has no zero; find then gives npos and substr
        // keeps it whole.
        name = name.substr(0, name.find('\0'));
        EXPECT_EQ(KEYED_READ(lan_dir, name), entry.HASH_PTR)
            << "the live entry at offset " << at << " is not where a read of " << name << " leads";
    }
}
