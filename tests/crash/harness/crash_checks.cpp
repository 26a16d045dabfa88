#include "crash/harness/crash_checks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/test_support.h"
#include "common/user_block.h"
#include "dram/dram.h"
#include "dram/pair_check.h"
#include "host/message_record.h"
#include "host/text_blocks.h"
#include "memotool/in_process.h"

std::vector<std::string> BASE_FINDINGS(const std::string& base_dir) {
    RunResult r = RUN_IN_PROCESS({"base", "check", base_dir});
    std::vector<std::string> findings = lines_of(r.out);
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

// The pair in DIR, open for reading.
DRAM_BLOCK OPEN_USER_FILE(const std::string& dir) {
    DRAM_BLOCK block = USER_FILE_BLOCK(dir + "/");
    block->OPEN_FOR_READING = 1;
    EXPECT_EQ(DRAM(DRAM_CODE_OPEN, block.get()), 0) << dir;
    return block;
}

}  // namespace

std::vector<std::string> USER_FILE_PROBLEMS(const std::string& dir) {
    return CHECK_PAIR(OPEN_USER_FILE(dir).get()).PROBLEMS;
}

USER_STATES USER_READS(const std::string& dir, const USER_STATES& names) {
    DRAM_BLOCK block = OPEN_USER_FILE(dir);
    USER_STATES found;
    for (const auto& entry : names) {
        std::snprintf(block->STRING_KEY, sizeof block->STRING_KEY, "%s", entry.first.c_str());
        const int16_t read = DRAM(DRAM_CODE_READ, block.get());
        found[entry.first] = read < 0 ? FOUND::NONE : read == 0 ? FOUND::LIVE : FOUND::DELETED;
    }
    return found;
}
