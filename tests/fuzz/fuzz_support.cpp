/*
 * Cuts fuzzed input into parts and runs steps on it without output. A target takes its parts from
 * input_parts, writes them under ScratchDrive and calls run_quietly, whose QuietStdout gives
 * standard output back even when the step throws. The output descriptor and MEMOCAST_DRIVE_C
 * belong to the whole process, so steps must not run in parallel threads.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "run/run_end.h"

namespace {

// Standard output sent to /dev/null while the owner lives, and given back after.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        // Text already buffered goes to the real output before the switch.
        std::fflush(stdout);
        int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
    ~QuietStdout() {
        // Flushed first, or the step's buffered text would appear on the restored output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

}  // namespace

std::string input_bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string> input_parts(const uint8_t* data, size_t size, size_t count) {
    const std::string bytes = input_bytes(data, size);
    const std::string mark = fuzz_part_mark;
    std::vector<std::string> parts;
    size_t start = 0;
    // Written as size + 1, since count - 1 would wrap around at count 0.
    while (parts.size() + 1 < count) {
        size_t end = bytes.find(mark, start);
        if (end == std::string::npos) break;
        parts.push_back(bytes.substr(start, end - start));
        start = end + mark.size();
    }
    parts.push_back(bytes.substr(start));
    parts.resize(count);
    return parts;
}

void run_quietly(const std::function<void()>& step) {
    QuietStdout quiet;
    try {
        step();
    } catch (const RunEnd&) {
    }
}

ScratchDrive::ScratchDrive() { setenv("MEMOCAST_DRIVE_C", root.path().c_str(), 1); }

void ScratchDrive::renew(const std::string& relative) const {
    std::filesystem::remove_all(host(relative));
    make_dirs(host(relative));
}
