// Directory searches and the index swap of a rebuild.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos_directory.h"
#include "platform/dos_file.h"
#include "platform/ascii_case.h"
#include "platform/dos_names.h"
#include "platform/dos_path.h"
#include "platform/dos_seams.h"

namespace {

// DOS wildcards over a whole name: '*' any run of characters, '?' any one.
bool wildcard_match(const char* pattern, const char* name) {
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            for (const char* rest = name;; ++rest) {
                if (wildcard_match(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name || (*pattern != '?' && ascii_lower(*pattern) != ascii_lower(*name))) return false;
    }
    return !*name;
}

// A name without a dot has an empty extension, so that a pattern with a dot such as
// "*.*" or "NAME.*" matches it as "NAME.".
bool dos_name_matches(const std::string& pattern, const std::string& name) {
    if (wildcard_match(pattern.c_str(), name.c_str())) return true;
    return pattern.find('.') != std::string::npos && name.find('.') == std::string::npos &&
           wildcard_match(pattern.c_str(), (name + ".").c_str());
}

bool is_directory(DIR* d, const dirent* e) {
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return e->d_type == DT_DIR;
    struct stat st;
    return dos_seam.fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The names of the directory's entries that match the DOS wildcards of the last name
// of DOS_PATTERN, in directory order; at most MOST of them.
std::vector<std::string> find_matches(const std::string& dos_pattern, unsigned attributes, std::size_t most) {
    std::vector<std::string> names;
    std::size_t cut = dos_pattern.find_last_of("\\/");
    if (cut == std::string::npos && dos_pattern.size() >= 2 && dos_pattern[1] == ':') cut = 1;
    std::string dir_text = cut == std::string::npos ? "" : dos_pattern.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? dos_pattern : dos_pattern.substr(cut + 1);
    std::string dir = dir_text.empty() ? "." : host_path(dir_text);
    if (dir.empty() || pattern.empty()) return names;
    DIR* d = dos_seam.opendir(dir.c_str());
    if (!d) return names;
    while (names.size() < most) {
        const dirent* e = dos_seam.readdir(d);
        if (!e) break;
        if (!dos_name_matches(pattern, e->d_name)) continue;
        if ((attributes & 0x10) || !is_directory(d, e)) names.push_back(e->d_name);
    }
    dos_seam.closedir(d);
    return names;
}

}  // namespace

bool dos_find_first(const std::string& dos_pattern, unsigned attributes) {
    return !find_matches(dos_pattern, attributes, 1).empty();
}

std::vector<std::string> dos_find_all(const std::string& dos_pattern, unsigned attributes) {
    return find_matches(dos_pattern, attributes, SIZE_MAX);
}

bool dos_entry_exists(const std::string& dos_path) {
    return dos_on_existing_path(dos_path, [](const std::string& host) {
        struct stat st;
        return host.empty() ? -1 : dos_seam.lstat(host.c_str(), &st);
    }) == 0;
}

bool dos_directory_takes_new_file(const std::string& dos_dir) {
    struct stat st;
    const int found = dos_on_host_path(dos_dir, [&](const std::string& dir) {
        if (dir.empty() || dos_seam.stat(dir.c_str(), &st) != 0) return -1;
        return S_ISDIR(st.st_mode) && dos_seam.access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : 1;
    });
    return found == 0;
}

void dos_swap_index(const std::string& idx, const std::string& ndx, const std::string& bak) {
    dos_delete(bak);
    std::string idx_host = host_path(idx);
    std::string ndx_host = host_path(ndx);
    std::string bak_host = host_path(bak);
    if (idx_host.empty() || ndx_host.empty() || bak_host.empty()) return;
    dos_forget_directory(idx_host);
    // A hard link keeps the index in place until the new one replaces it.
    bool linked = dos_seam.link(idx_host.c_str(), bak_host.c_str()) == 0;
    bool moved = !linked && errno != ENOENT && dos_seam.rename(idx_host.c_str(), bak_host.c_str()) == 0;
    // When the new index cannot take the name, the old one goes back under it.
    if (dos_seam.rename(ndx_host.c_str(), idx_host.c_str()) != 0 && moved) {
        dos_seam.rename(bak_host.c_str(), idx_host.c_str());
    }
}
