#include "common/read_only_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace {

// The files of the one ReadOnlyFiles alive, by device and inode: the seam is a
// plain function and has nowhere else to find them.
std::vector<std::pair<dev_t, ino_t>> refused;

int REFUSING_OPEN(const char* path, int flags, mode_t mode) {
    struct stat st;
    if ((flags & O_ACCMODE) != O_RDONLY && DOS_REAL_SEAMS.stat(path, &st) == 0) {
        for (const auto& [dev, ino] : refused) {
            if (st.st_dev == dev && st.st_ino == ino) {
                errno = EACCES;
                return -1;
            }
        }
    }
    return DOS_REAL_SEAMS.open(path, flags, mode);
}

}  // namespace

ReadOnlyFiles::ReadOnlyFiles(const std::vector<std::string>& paths) {
    refused.clear();
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) refused.emplace_back(st.st_dev, st.st_ino);
    }
    DOS_SEAM.open = REFUSING_OPEN;
}

ReadOnlyFiles::~ReadOnlyFiles() { refused.clear(); }
