#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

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
    if (dos_text.size() >= 2 && is_ascii_letter(dos_text[0]) && dos_text[1] == ':') {
        std::string var = "MEMOCAST_DRIVE_";
        var += static_cast<char>(dos_text[0] & ~0x20);
        const char* root = std::getenv(var.c_str());
        if (!root || !*root) return "";
        host = root;
        i = 2;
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
        std::string name = lookup_name(host.empty() ? "." : host, dos_text.substr(i, end - i));
        if (!host.empty() && host.back() != '/') host += '/';
        host += name;
        i = end;
    }
    if (!host.empty() && DOS_IS_SEPARATOR(dos_text.back()) && host.back() != '/') host += '/';
    return host;
}
