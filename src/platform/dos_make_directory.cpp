// Making directories and telling whether one is empty, for tools that lay out a
// host tree.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_make_directory.h"
#include "platform/dos_path.h"
#include "platform/dos_seams.h"

int dos_mkdir(const std::string& dos_path) {
    return dos_on_host_path(dos_path, [](const std::string& host) {
        if (host.empty() || dos_seam.mkdir(host.c_str(), 0777) != 0) return -1;
        dos_note_name(host, true);
        return 0;
    });
}

int dos_directory_entries(const std::string& dos_path) {
    std::string host = host_path(dos_path);
    if (host.empty()) return -1;
    DIR* d = dos_seam.opendir(host.c_str());
    if (!d) return -1;
    int entries = 0;
    // readdir ends both at the last entry and on a failure; only a failure sets errno.
    errno = 0;
    while (const dirent* e = dos_seam.readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
    }
    bool read_whole = errno == 0;
    dos_seam.closedir(d);
    return read_whole ? entries : -1;
}
