// What the fuzz targets share: the input taken apart into files, a scratch drive C:,
// and a step run with its printed lines thrown away. The targets' sources link into
// the libFuzzer programs of make fuzz and into the replay programs of make test
// alike, so nothing here depends on either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"

// The line that separates the files of an input made of several.
inline constexpr char fuzz_part_mark[] = "\n--next part--\n";

std::string input_bytes(const uint8_t* data, size_t size);
// The input cut at its first COUNT - 1 part marks into COUNT parts; the parts that
// no mark opens are empty.
std::vector<std::string> input_parts(const uint8_t* data, size_t size, size_t count);

// Runs STEP with standard output sent nowhere: what a step prints on fuzzed input is
// no finding, and printing it would only slow the run. A RunEnd is the ordinary
// early end of a posting step and is taken here.
void run_quietly(const std::function<void()>& step);

// A scratch directory that is drive C: (MEMOCAST_DRIVE_C) for the process's life, so
// that the targets name their files by DOS paths, as the host's files do.
struct ScratchDrive {
    ScratchDrive();
    // The host path of a path relative to the drive's root.
    std::string host(const std::string& relative) const { return root / relative; }
    // Removes the directory RELATIVE with everything in it, and makes it anew, empty.
    void renew(const std::string& relative) const;

    TempDir root;
};
