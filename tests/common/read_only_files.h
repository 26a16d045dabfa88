// Files that refuse to be opened for writing, as a read-only file or a file on a
// read-only mount refuses every user. The tests run as root here, whom a file's mode
// does not stop, so the refusal comes through the platform's open seam.
#pragma once

#include <string>
#include <vector>

#include "common/seam_guard.h"

class ReadOnlyFiles {
public:
    // While the object lives, an open of any of PATHS (the files, whatever name
    // reaches them) for writing fails with EACCES; opens for reading go through.
    explicit ReadOnlyFiles(const std::vector<std::string>& paths);
    ~ReadOnlyFiles();
    ReadOnlyFiles(const ReadOnlyFiles&) = delete;
    ReadOnlyFiles& operator=(const ReadOnlyFiles&) = delete;

private:
    SeamGuard seams_;
};
