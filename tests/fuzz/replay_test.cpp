// The replay of one fuzz target in make test: every input under
// tests/fuzz/regressions/<target>/ (each once found to crash the target, since mended)
// and every seed of its corpus goes through the target's own entry, in the normal
// and the sanitizer build alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The files of DIR in name order; none when DIR does not exist.
std::vector<std::string> inputs_in(const std::string& dir) {
    std::vector<std::string> files;
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Regression inputs first: each once made the target fail.
TEST(FuzzReplay, EveryRegressionInputAndSeedRunsThrough) {
    const std::vector<std::string> seeds = inputs_in(FUZZ_DIR "/corpus/" FUZZ_TARGET);
    EXPECT_FALSE(seeds.empty()) << "the target has no seed corpus";
    std::vector<std::string> files = inputs_in(FUZZ_DIR "/regressions/" FUZZ_TARGET);
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = read_file(file);
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

}  // namespace
