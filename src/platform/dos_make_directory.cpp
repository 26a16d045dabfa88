// Making directories and telling whether one is empty, for tools that lay out a
// host tree.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_make_directory.h"
#include "platform/dos_path.h"
#include "platform/dos_seams.h"

int DOS_MKDIR(const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    if (DOS_SEAM.mkdir(host.c_str(), 0777) != 0) return -1;
    DOS_NOTE_NAME(host, true);
    return 0;
}

int DOS_DIRECTORY_ENTRIES(const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    DIR* d = DOS_SEAM.opendir(host.c_str());
    if (!d) return -1;
    int entries = 0;
    // readdir ends both at the last entry and on a failure; only a failure sets errno.
    errno = 0;
    while (const dirent* e = DOS_SEAM.readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
    }
    bool read_whole = errno == 0;
    DOS_SEAM.closedir(d);
    return read_whole ? entries : -1;
}
