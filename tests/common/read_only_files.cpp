#include "common/read_only_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace {

// The files of the one ReadOnlyFiles alive, by device and inode: the seam is a
// plain function and has nowhere else to find them.
std::vector<std::pair<dev_t, ino_t>> refused;

int refusing_open(const char* path, int flags, mode_t mode) {
    struct stat st;
    if ((flags & O_ACCMODE) != O_RDONLY && dos_real_seams.stat(path, &st) == 0) {
        for (const auto& [dev, ino] : refused) {
            if (st.st_dev == dev && st.st_ino == ino) {
                errno = EACCES;
                return -1;
            }
        }
    }
    return dos_real_seams.open(path, flags, mode);
}

}  // namespace

ReadOnlyFiles::ReadOnlyFiles(const std::vector<std::string>& paths) {
    refused.clear();
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) refused.emplace_back(st.st_dev, st.st_ino);
    }
    dos_seam.open = refusing_open;
}

ReadOnlyFiles::~ReadOnlyFiles() { refused.clear(); }
