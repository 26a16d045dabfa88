#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_seams.h"

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The entry of DIR that NAME stands for: the exact spelling, else the first entry in
// byte order that equals it without regard to case, else NAME itself (a new file
// gets the name as written).
std::string lookup_name(const std::string& dir, const std::string& name) {
    struct stat st;
    std::string joined = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (DOS_SEAM.lstat(joined.c_str(), &st) == 0) return name;
    DIR* d = DOS_SEAM.opendir(dir.c_str());
    if (!d) return name;
    std::string best;
    while (const dirent* e = DOS_SEAM.readdir(d)) {
        std::string entry = e->d_name;
        if (DOS_NAMES_EQUAL(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    DOS_SEAM.closedir(d);
    return best.empty() ? name : best;
}

}  // namespace

std::string HOST_PATH(const std::string& dos_text) {
    std::string host;
    std::size_t i = 0;
    // Below a drive's directory, the names appended so far (where each begins): DOS
    // never climbs above a drive's root, so ".." there stays at the root.
    bool on_drive = false;
    std::vector<std::size_t> below_root;
    if (dos_text.size() >= 2 && is_ascii_letter(dos_text[0]) && dos_text[1] == ':') {
        std::string var = "MEMOCAST_DRIVE_";
        var += static_cast<char>(dos_text[0] & ~0x20);
        const char* root = std::getenv(var.c_str());
        if (!root || !*root) return "";
        host = root;
        i = 2;
        on_drive = true;
    } else if (!dos_text.empty() && DOS_IS_SEPARATOR(dos_text[0])) {
        host = "/";
    }
    while (i < dos_text.size()) {
        if (DOS_IS_SEPARATOR(dos_text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < dos_text.size() && !DOS_IS_SEPARATOR(dos_text[end])) ++end;
        const std::string written = dos_text.substr(i, end - i);
        i = end;
        if (on_drive && (written == "." || written == "..")) {
            if (written == ".." && !below_root.empty()) {
                host.resize(below_root.back());
                below_root.pop_back();
            }
            continue;
        }
        std::string name = lookup_name(host.empty() ? "." : host, written);
        if (on_drive) below_root.push_back(host.size());
        if (!host.empty() && host.back() != '/') host += '/';
        host += name;
    }
    if (!host.empty() && DOS_IS_SEPARATOR(dos_text.back()) && host.back() != '/') host += '/';
    return host;
}
