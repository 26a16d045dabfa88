// Making directories and telling whether one is empty, for tools that lay out a
// host tree.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/dos_file.h"
#include "platform/dos_path.h"

int DOS_MKDIR(const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

int DOS_DIRECTORY_ENTRIES(const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    DIR* d = opendir(host.c_str());
    if (!d) return -1;
    int entries = 0;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
    }
    closedir(d);
    return entries;
}
