/*
 * Answers whether a path still leads to an open file by comparing device and inode numbers.
 * names_file tries the held directory first; a miss there releases it and falls through to
 * full_look, which needs two hits in a row before it opens a directory to hold.
 */
#include "platform/dos_name_watch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dos_path.h"
#include "platform/dos_seams.h"

bool DosNameWatch::names_file(int handle, const std::string& dos_path) {
    if (directory_ >= 0) {
        struct stat by_name;
        if (dos_seam.fstatat(directory_, name_.c_str(), &by_name, 0) == 0 && by_name.st_dev == device_ &&
            by_name.st_ino == inode_) {
            return true;
        }
        release();
    }
    return full_look(handle, dos_path);
}

// The look of dos_same_file; the second time it finds the handle's file, the
// directory it found it in is held for the looks after it.
bool DosNameWatch::full_look(int handle, const std::string& dos_path) {
    const std::string host = host_path(dos_path);
    struct stat by_handle, by_name;
    if (host.empty() || dos_seam.fstat(handle, &by_handle) != 0 || dos_seam.stat(host.c_str(), &by_name) != 0 ||
        by_handle.st_dev != by_name.st_dev || by_handle.st_ino != by_name.st_ino) {
        found_once_ = false;
        return false;
    }
    if (!found_once_) {
        found_once_ = true;
        return true;
    }
    // /A.IDX gives directory / and name A.IDX; a host path without a slash gives . and itself.
    const size_t slash = host.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    directory_ = dos_seam.open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    // When the open fails, found_once_ stays set, so the next full look that succeeds tries again.
    if (directory_ >= 0) {
        name_ = slash == std::string::npos ? host : host.substr(slash + 1);
        device_ = by_handle.st_dev;
        inode_ = by_handle.st_ino;
    }
    return true;
}

void DosNameWatch::release() {
    if (directory_ >= 0) dos_seam.close(directory_);
    directory_ = -1;
    found_once_ = false;
}
