/*
 * Reads back what a base and a user file hold after a kill and returns it for the caller to
 * compare. The base goes through the checker and the text block reader; the user file is opened
 * for reading by open_user_file, then handed to check_pair or asked name by name with keyed reads.
 */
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

std::vector<std::string> base_findings(const std::string& base_dir) {
    RunResult r = run_in_process({"base", "check", base_dir});
    std::vector<std::string> findings = lines_of(r.out);
    // A run that exits with 0 but prints further lines is not taken as sound: the expectation
    // below fails and its lines are returned.
    if (r.exit_code == 0 && findings.size() == 1 && findings[0].rfind("sound: ", 0) == 0) return {};
    EXPECT_EQ(r.exit_code, 1) << r.out;
    return findings;
}

std::optional<std::string> reader_text(const std::string& base_dir, uint16_t number) {
    MessageTextPlace place = text_place_of(number);
    std::vector<TextBlock> blocks;
    if (!read_text_blocks(message_text_file_name(base_dir, place.file_number), blocks)) return std::nullopt;
    for (const TextBlock& block : blocks)
        if (block.marker == place.marker_digit) return block.text;
    return std::nullopt;
}

namespace {

// The pair in DIR, open for reading.
DramBlock open_user_file(const std::string& dir) {
    DramBlock block = user_file_block(dir + "/");
    block->open_for_reading = 1;
    EXPECT_EQ(DRAM(dram_code_open, block.get()), 0) << dir;
    return block;
}

}  // namespace

std::vector<std::string> user_file_problems(const std::string& dir) {
    // The temporary block lives until the end of the full expression, so its pointer stays valid
    // while check_pair works.
    return check_pair(open_user_file(dir).get()).problems;
}

UserStates user_reads(const std::string& dir, const UserStates& names) {
    DramBlock block = open_user_file(dir);
    UserStates found;
    // Only the keys of names are used; the states stored beside them have no influence on the
    // result.
    for (const auto& entry : names) {
        std::snprintf(block->STRING_KEY, sizeof block->STRING_KEY, "%s", entry.first.c_str());
        const int16_t read = DRAM(dram_code_read, block.get());
        found[entry.first] = read < 0 ? Found::none : read == 0 ? Found::live : Found::deleted;
    }
    return found;
}
