#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/dos_names.h"
#include "platform/dos_seams.h"

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What this process knows of a directory's names: those it has seen to exist, and,
// once a name was missing, the whole listing with the directory's change time then.
struct KnownDirectory {
    std::set<std::string> names;
    bool listed = false;
    struct timespec changed {};
    // Names of few letters found in none of their cases while the directory's change
    // time was MISSING_CHANGED: missing still while it stays so.
    std::set<std::string> missing;
    struct timespec missing_changed {};
    // The last lookup here found its name missing with the directory at
    // MISSING_CHANGED: a name this process makes next is then the only change.
    bool missing_current = false;
    // Names of few letters found in another case, by the spelling looked up: known as
    // the names are, so that a path written in other cases than its directories'
    // costs no lookup once it has been made.
    std::map<std::string, std::string> aliases;
};

// The directories this process has looked names up in, by absolute host path, so
// that a name is looked up without a system call once it is known. A listing is read
// when a name is first missing, and again only when a name is not in it and the
// directory has changed since, so that a name another program made meanwhile, in
// another case, is still found.
std::map<std::string, KnownDirectory>& known_directories() {
    static std::map<std::string, KnownDirectory> known;
    return known;
}

// What one lookup of a name saw: whether a call found its directory there (a stat of
// it, or a name in it), so that its answer does not rest on memory alone.
struct Seen {
    bool directory = false;
    // The answer came from what this process remembers: a name known, or one missing
    // from a directory whose change time has not moved (a time of coarse grain may
    // hide another program's change).
    bool memory = false;
};

bool change_time(const std::string& dir, struct timespec& changed, Seen& seen) {
    struct stat st;
    if (dos_seam.stat(dir.c_str(), &st) != 0) return false;
    changed = st.st_mtim;
    seen.directory = true;
    return true;
}

// Reads DIR's names; false when it cannot be read.
bool read_directory(const std::string& dir, KnownDirectory& known, Seen& seen) {
    KnownDirectory listing;
    if (!change_time(dir, listing.changed, seen)) return false;
    DIR* d = dos_seam.opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = dos_seam.readdir(d)) listing.names.insert(e->d_name);
    dos_seam.closedir(d);
    listing.listed = true;
    known = std::move(listing);
    return true;
}

// The first name of a listing, in byte order, that equals NAME without regard to
// case; empty when none.
std::string case_variant(const KnownDirectory& listing, const std::string& name) {
    for (const std::string& entry : listing.names)
        if (ascii_equal_ignoring_case(entry, name)) return entry;
    return std::string();
}

bool exists(const std::string& dir, const std::string& name, Seen& seen) {
    struct stat st;
    std::string joined = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (dos_seam.lstat(joined.c_str(), &st) != 0) return false;
    seen.directory = true;
    return true;
}

// A name with at most this many letters is looked up by its case variants, one lstat
// each, instead of by listing its directory: a message text's 00001.MES has eight, so
// that a directory of thousands of them costs a new file's name no more than one of ten.
constexpr size_t variant_letters_max = 3;

// The spellings of NAME in other cases, in byte order (capitals sort first); none when
// it has more letters than variant_letters_max.
std::optional<std::vector<std::string>> case_variants(const std::string& name) {
    std::vector<size_t> letters;
    for (size_t i = 0; i < name.size(); ++i)
        if (is_ascii_letter(name[i])) letters.push_back(i);
    if (letters.size() > variant_letters_max) return std::nullopt;
    std::vector<std::string> variants;
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
        std::string variant = name;
        for (size_t bit = 0; bit < letters.size(); ++bit) {
            char& c = variant[letters[bit]];
            c = mask >> (letters.size() - 1 - bit) & 1u ? ascii_lower(c) : ascii_upper(c);
        }
        if (variant != name) variants.push_back(variant);
    }
    return variants;
}

// The first of VARIANTS that DIR holds, noted in KNOWN when there is one; else NAME.
std::string first_on_disk(const std::string& dir, const std::vector<std::string>& variants,
                          const std::string& name, KnownDirectory* known, Seen& seen) {
    for (const std::string& variant : variants) {
        if (!exists(dir, variant, seen)) continue;
        if (known) known->names.insert(variant);
        return variant;
    }
    return name;
}

// The first of VARIANTS that DIR holds, else NAME, noted as missing with the
// directory's change time CHANGED (DATED when it could be taken).
std::string variant_or_missing(const std::string& dir, const std::vector<std::string>& variants,
                               const std::string& name, KnownDirectory& known, const struct timespec& changed,
                               bool dated, Seen& seen) {
    const bool same = dated && same_time(changed, known.missing_changed);
    std::string found = first_on_disk(dir, variants, name, &known, seen);
    if (found != name || !dated) return found;
    if (!same) known.missing.clear();
    known.missing_changed = changed;
    known.missing.insert(name);
    known.missing_current = true;
    return name;
}

// The entry of a directory that this process does not remember (a relative one: the
// current directory may change), looked up afresh.
std::string look_up_afresh(const std::string& dir, const std::string& name, Seen& seen) {
    if (exists(dir, name, seen)) return name;
    if (const auto variants = case_variants(name)) return first_on_disk(dir, *variants, name, nullptr, seen);
    KnownDirectory listing;
    if (!read_directory(dir, listing, seen)) return name;
    std::string variant = case_variant(listing, name);
    return variant.empty() ? name : variant;
}

// The entry of a directory never listed that NAME stands for. A name of few letters
// found missing in every case while the directory has not changed since is missing
// still, at the cost of one stat: only a case variant could change the answer, and
// making one changes the directory.
std::optional<std::string> lookup_unlisted(const std::string& dir, const std::string& name, KnownDirectory& known,
                                           Seen& seen) {
    struct timespec changed {};
    bool dated = false;
    if (known.missing.count(name)) {
        dated = change_time(dir, changed, seen);
        seen.memory = dated && same_time(changed, known.missing_changed);
        known.missing_current = seen.memory;
        if (seen.memory) return name;
    }
    if (exists(dir, name, seen)) {
        known.names.insert(name);
        return name;
    }
    const auto variants = case_variants(name);
    if (!variants) return std::nullopt;
    if (!dated) dated = change_time(dir, changed, seen);
    std::string found = variant_or_missing(dir, *variants, name, known, changed, dated, seen);
    if (found != name) known.aliases[name] = found;
    return found;
}

// The entry of DIR that NAME stands for: the exact spelling, else the first entry in
// byte order that equals it without regard to case, else NAME itself (a new file
// gets the name as written). A name of few letters is looked for in each of its cases
// until DIR was listed for a longer one. SEEN tells whether a call found DIR there
// and whether the answer came from memory.
std::string lookup_name(const std::string& dir, const std::string& name, Seen& seen) {
    if (dir[0] != '/') return look_up_afresh(dir, name, seen);
    KnownDirectory& known = known_directories()[dir];
    known.missing_current = false;
    seen.memory = known.names.count(name) != 0;
    if (seen.memory) return name;
    if (const auto alias = known.aliases.find(name); alias != known.aliases.end()) {
        seen.memory = true;
        return alias->second;
    }
    if (!known.listed) {
        if (const auto found = lookup_unlisted(dir, name, known, seen)) return *found;
    } else {
        std::string variant = case_variant(known, name);
        seen.memory = !variant.empty();
        if (seen.memory) return variant;
        struct timespec changed;
        seen.memory = change_time(dir, changed, seen) && same_time(changed, known.changed);
        if (seen.memory) return name;
    }
    // A directory that cannot be listed: the name as written (it was not there by
    // that spelling when last looked at, or could not be looked at).
    if (!read_directory(dir, known, seen)) {
        known_directories().erase(dir);
        return name;
    }
    if (known.names.count(name)) return name;
    std::string variant = case_variant(known, name);
    return variant.empty() ? name : variant;
}

// The directory and the last name of an absolute host path.
bool split_host_path(const std::string& host, std::string& dir, std::string& name) {
    size_t slash = host.find_last_of('/');
    if (host.empty() || host[0] != '/' || slash == std::string::npos || slash + 1 == host.size()) return false;
    dir = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The current drive as last worked out, for the drive variables' texts and the
// current directory that it was worked out for.
struct KnownDrive {
    std::string roots;
    struct stat here {};
    char letter = 0;
};

KnownDrive& known_drive() {
    static KnownDrive known;
    return known;
}

// The letter of the drive whose directory is the nearest at or above HERE, the
// current directory, else C. Each directory from the current one up to the root is
// compared with the drives' by device and inode, so that links and relative drive
// directories are taken as the system sees them.
char drive_holding(struct stat here) {
    std::vector<std::pair<char, struct stat>> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char* root = std::getenv((std::string("MEMOCAST_DRIVE_") + letter).c_str());
        struct stat st;
        if (root && *root && dos_seam.stat(root, &st) == 0) drives.emplace_back(letter, st);
    }
    std::string up = ".";
    for (;;) {
        for (const auto& [letter, st] : drives)
            if (same_file(st, here)) return letter;
        struct stat parent;
        up += "/..";
        if (dos_seam.stat(up.c_str(), &parent) != 0 || same_file(parent, here)) return 'C';
        here = parent;
    }
}

// The letter of the drive that holds the current directory, worked out again only
// when the current directory or a drive variable has changed since.
char current_drive() {
    std::string roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char* root = std::getenv((std::string("MEMOCAST_DRIVE_") + letter).c_str());
        roots += root ? root : "";
        roots += '\0';
    }
    struct stat here;
    if (dos_seam.stat(".", &here) != 0) return 'C';
    KnownDrive& known = known_drive();
    if (known.letter == 0 || known.roots != roots || !same_file(known.here, here))
        known = {roots, here, drive_holding(here)};
    return known.letter;
}

}  // namespace

void dos_note_name(const std::string& host, bool present) {
    std::string dir, name;
    if (!split_host_path(host, dir, name)) return;
    std::map<std::string, KnownDirectory>& known = known_directories();
    auto at = known.find(dir);
    if (at == known.end()) return;
    // A name made or removed may change what any spelling of it stands for.
    const auto spells_name = [&](const std::string& other) { return ascii_equal_ignoring_case(other, name); };
    if (present) std::erase_if(at->second.missing, spells_name);
    std::erase_if(at->second.aliases, [&](const auto& alias) { return spells_name(alias.first); });
    // A name made just after a lookup found the directory as its missing names were
    // dated leaves them missing still, dated anew: the next new name costs one stat
    // instead of a look at each of its cases.
    Seen seen;
    if (std::exchange(at->second.missing_current, false) && present &&
        !change_time(dir, at->second.missing_changed, seen))
        at->second.missing.clear();
    const bool changed = present ? at->second.names.insert(name).second : at->second.names.erase(name) != 0;
    // The change is this process's own, made where no other node makes names (a
    // base's text files are made under its lock): the listing stays good.
    if (changed && at->second.listed && !change_time(dir, at->second.changed, seen)) known.erase(at);
}

void dos_forget_directory(const std::string& host) {
    std::string dir, name;
    if (split_host_path(host, dir, name)) known_directories().erase(dir);
}

void dos_forget_directories() {
    known_directories().clear();
    known_drive() = KnownDrive();
}

std::string host_path(const std::string& dos_text, bool& rests_on_memory) {
    // A DOS text from the root without a drive is on the current drive; one that
    // begins with '/' is a host path.
    if (!dos_text.empty() && dos_text[0] == '\\') {
        return host_path(std::string(1, current_drive()) + ":" + dos_text, rests_on_memory);
    }
    std::string host;
    std::size_t i = 0;
    // Below a drive's directory, the names appended so far (where each begins): DOS
    // never climbs above a drive's root, so ".." there stays at the root.
    bool on_drive = false;
    std::vector<std::size_t> below_root;
    // Whether a name on the way came from memory, and whether the last lookup saw its
    // directory there (which shows every name before it still good).
    bool remembered = false;
    Seen last;
    last.directory = true;
    if (dos_text.size() >= 2 && is_ascii_letter(dos_text[0]) && dos_text[1] == ':') {
        char var[] = "MEMOCAST_DRIVE_?";
        var[sizeof var - 2] = static_cast<char>(dos_text[0] & ~0x20);
        const char* root = std::getenv(var);
        if (!root || !*root) return "";
        host = root;
        i = 2;
        on_drive = true;
    } else if (!dos_text.empty() && dos_is_separator(dos_text[0])) {
        host = "/";
    }
    while (i < dos_text.size()) {
        if (dos_is_separator(dos_text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < dos_text.size() && !dos_is_separator(dos_text[end])) ++end;
        const std::string written = dos_text.substr(i, end - i);
        i = end;
        if (on_drive && (written == "." || written == "..")) {
            if (written == ".." && !below_root.empty()) {
                host.resize(below_root.back());
                below_root.pop_back();
            }
            continue;
        }
        last = Seen();
        static const std::string current = ".";
        std::string name = lookup_name(host.empty() ? current : host, written, last);
        remembered = remembered || last.memory;
        if (on_drive) below_root.push_back(host.size());
        if (!host.empty() && host.back() != '/') host += '/';
        host += name;
    }
    if (!host.empty() && dos_is_separator(dos_text.back()) && host.back() != '/') host += '/';
    rests_on_memory = remembered && !last.directory;
    return host;
}

std::string host_path(const std::string& dos_text) {
    bool rests_on_memory;
    return host_path(dos_text, rests_on_memory);
}

void dos_forget_way(const std::string& host) {
    std::map<std::string, KnownDirectory>& known = known_directories();
    for (auto at = known.begin(); at != known.end();) {
        const std::string& dir = at->first;
        const bool on_way = host.compare(0, dir.size(), dir) == 0 &&
                            (host.size() == dir.size() || host[dir.size()] == '/' || dir.back() == '/');
        at = on_way ? known.erase(at) : std::next(at);
    }
}
