#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_seams.h"

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What this process knows of a directory's names: those it has seen to exist, and,
// once a name was missing, the whole listing with the directory's change time then.
struct KNOWN_DIRECTORY {
    std::set<std::string> names;
    bool listed = false;
    struct timespec changed {};
};

// The directories this process has looked names up in, by absolute host path, so
// that a name is looked up without a system call once it is known. A listing is read
// when a name is first missing, and again only when a name is not in it and the
// directory has changed since, so that a name another program made meanwhile, in
// another case, is still found.
std::map<std::string, KNOWN_DIRECTORY>& KNOWN_DIRECTORIES() {
    static std::map<std::string, KNOWN_DIRECTORY> known;
    return known;
}

bool CHANGE_TIME(const std::string& dir, struct timespec& changed) {
    struct stat st;
    if (DOS_SEAM.stat(dir.c_str(), &st) != 0) return false;
    changed = st.st_mtim;
    return true;
}

// Reads DIR's names; false when it cannot be read.
bool READ_DIRECTORY(const std::string& dir, KNOWN_DIRECTORY& known) {
    KNOWN_DIRECTORY listing;
    if (!CHANGE_TIME(dir, listing.changed)) return false;
    DIR* d = DOS_SEAM.opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = DOS_SEAM.readdir(d)) listing.names.insert(e->d_name);
    DOS_SEAM.closedir(d);
    listing.listed = true;
    known = std::move(listing);
    return true;
}

// The first name of a listing, in byte order, that equals NAME without regard to
// case; empty when none.
std::string CASE_VARIANT(const KNOWN_DIRECTORY& listing, const std::string& name) {
    for (const std::string& entry : listing.names)
        if (DOS_NAMES_EQUAL(entry, name)) return entry;
    return std::string();
}

bool EXISTS(const std::string& dir, const std::string& name) {
    struct stat st;
    std::string joined = dir.back() == '/' ? dir + name : dir + "/" + name;
    return DOS_SEAM.lstat(joined.c_str(), &st) == 0;
}

// The entry of a directory that this process does not remember (a relative one: the
// current directory may change), looked up afresh.
std::string LOOK_UP_AFRESH(const std::string& dir, const std::string& name) {
    if (EXISTS(dir, name)) return name;
    KNOWN_DIRECTORY listing;
    if (!READ_DIRECTORY(dir, listing)) return name;
    std::string variant = CASE_VARIANT(listing, name);
    return variant.empty() ? name : variant;
}

// The entry of DIR that NAME stands for: the exact spelling, else the first entry in
// byte order that equals it without regard to case, else NAME itself (a new file
// gets the name as written).
std::string lookup_name(const std::string& dir, const std::string& name) {
    if (dir[0] != '/') return LOOK_UP_AFRESH(dir, name);
    KNOWN_DIRECTORY& known = KNOWN_DIRECTORIES()[dir];
    if (known.names.count(name)) return name;
    if (!known.listed) {
        if (EXISTS(dir, name)) {
            known.names.insert(name);
            return name;
        }
    } else {
        std::string variant = CASE_VARIANT(known, name);
        if (!variant.empty()) return variant;
        struct timespec changed;
        if (CHANGE_TIME(dir, changed) && same_time(changed, known.changed)) return name;
    }
    // A directory that cannot be listed: the name as written (it was not there by
    // that spelling when last looked at, or could not be looked at).
    if (!READ_DIRECTORY(dir, known)) {
        KNOWN_DIRECTORIES().erase(dir);
        return name;
    }
    if (known.names.count(name)) return name;
    std::string variant = CASE_VARIANT(known, name);
    return variant.empty() ? name : variant;
}

// The directory and the last name of an absolute host path.
bool SPLIT_HOST_PATH(const std::string& host, std::string& dir, std::string& name) {
    size_t slash = host.find_last_of('/');
    if (host.empty() || host[0] != '/' || slash == std::string::npos || slash + 1 == host.size()) return false;
    dir = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
    return true;
}

}  // namespace

void DOS_NOTE_NAME(const std::string& host, bool present) {
    std::string dir, name;
    if (!SPLIT_HOST_PATH(host, dir, name)) return;
    std::map<std::string, KNOWN_DIRECTORY>& known = KNOWN_DIRECTORIES();
    auto at = known.find(dir);
    if (at == known.end()) return;
    const bool changed = present ? at->second.names.insert(name).second : at->second.names.erase(name) != 0;
    // The change is this process's own, made where no other node makes names (a
    // base's text files are made under its lock): the listing stays good.
    if (changed && at->second.listed && !CHANGE_TIME(dir, at->second.changed)) known.erase(at);
}

void DOS_FORGET_DIRECTORY(const std::string& host) {
    std::string dir, name;
    if (SPLIT_HOST_PATH(host, dir, name)) KNOWN_DIRECTORIES().erase(dir);
}

void DOS_FORGET_DIRECTORIES() { KNOWN_DIRECTORIES().clear(); }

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
