#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/dos_handle.h"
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

// A DOS text whose every name came from the directory memory alone, as it was
// translated: the drive directory it was translated on, the host path, and the
// directory its last name is in (null when none was looked up).
struct ResolvedPath {
    std::string root;
    std::string host;
    bool rests_on_memory = false;
    KnownDirectory* last_directory = nullptr;
};

// The texts translated from memory alone, so that a path used again costs no lookup
// of its names at all. A memory that loses or replaces names, or takes one into a
// listing (which may give a spelling another case), drops them all; names found in
// a directory never listed change no translation from memory.
std::unordered_map<std::string, ResolvedPath>& resolved_paths() {
    static std::unordered_map<std::string, ResolvedPath> resolved;
    return resolved;
}

// What one lookup of a name saw: whether a call found its directory there (a stat of
// it, or a name in it), so that its answer does not rest on memory alone.
struct Seen {
    bool directory = false;
    // The answer came from what this process remembers: a name known, or one missing
    // from a directory whose change time has not moved (a time of coarse grain may
    // hide another program's change).
    bool memory = false;
    // The answer came from memory alone, without a system call: the directory's memory.
    KnownDirectory* known = nullptr;
};

bool change_time(const std::string& dir, struct timespec& changed, Seen& seen) {
    struct stat st;
    if (dos_seam.stat(dir.c_str(), &st) != 0) return false;
    changed = st.st_mtim;
    seen.directory = true;
    return true;
}

// Reads DIR's names into NAMES; false when it cannot be read.
bool list_names(const std::string& dir, std::set<std::string>& names) {
    DIR* d = dos_seam.opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = dos_seam.readdir(d)) names.insert(e->d_name);
    dos_seam.closedir(d);
    return true;
}

// Reads DIR's names with its change time; false when it cannot be read.
bool read_directory(const std::string& dir, KnownDirectory& known, Seen& seen) {
    KnownDirectory listing;
    if (!change_time(dir, listing.changed, seen) || !list_names(dir, listing.names)) return false;
    listing.listed = true;
    known = std::move(listing);
    resolved_paths().clear();
    return true;
}

// The first name of a listing, in byte order, that equals NAME without regard to
// case; empty when none.
std::string case_variant(const std::set<std::string>& names, const std::string& name) {
    for (const std::string& entry : names)
        if (ascii_equal_ignoring_case(entry, name)) return entry;
    return std::string();
}

// The entry of a remembered directory that NAME stands for when the memory alone
// tells it: a name known, a spelling found in another case, a case of a listing.
const std::string* remembered_entry(const KnownDirectory& known, const std::string& name) {
    if (const auto at = known.names.find(name); at != known.names.end()) return &*at;
    if (const auto alias = known.aliases.find(name); alias != known.aliases.end()) return &alias->second;
    if (!known.listed) return nullptr;
    for (const std::string& entry : known.names)
        if (ascii_equal_ignoring_case(entry, name)) return &entry;
    return nullptr;
}

// The host path of DIR's entry NAME.
std::string entry_path(const std::string& dir, const std::string& name) {
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool exists(const std::string& dir, const std::string& name, Seen& seen) {
    struct stat st;
    const std::string joined = entry_path(dir, name);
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

// A look at the entries of one directory through a handle on it, where the system
// gives one: a name looked at in a directory's handle costs the system a fraction of
// a look by the whole path, which each of a name's cases would pay in turn.
class DirectoryLook {
public:
    explicit DirectoryLook(const std::string& dir)
        : dir_(dir), handle_(dos_seam.open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0)) {}

    // The directory's change time, as change_time takes it.
    bool change_time(struct timespec& changed, Seen& seen) const {
        if (!handle_.is_open()) return ::change_time(dir_, changed, seen);
        struct stat st;
        if (dos_seam.fstat(handle_.get(), &st) != 0) return false;
        changed = st.st_mtim;
        seen.directory = true;
        return true;
    }
    // Whether the directory holds NAME, as exists tells.
    bool holds(const std::string& name, Seen& seen) const {
        if (!handle_.is_open()) return exists(dir_, name, seen);
        struct stat st;
        if (dos_seam.fstatat(handle_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        seen.directory = true;
        return true;
    }

private:
    const std::string& dir_;
    DosHandle handle_;
};

// The first of VARIANTS that LOOK's directory holds, noted in KNOWN when there is one;
// else NAME.
std::string first_on_disk(const DirectoryLook& look, const std::vector<std::string>& variants,
                          const std::string& name, KnownDirectory* known, Seen& seen) {
    for (const std::string& variant : variants) {
        if (!look.holds(variant, seen)) continue;
        if (known) known->names.insert(variant);
        return variant;
    }
    return name;
}

// The first of VARIANTS that LOOK's directory holds, else NAME, noted as missing with
// the directory's change time CHANGED (DATED when it could be taken).
std::string variant_or_missing(const DirectoryLook& look, const std::vector<std::string>& variants,
                               const std::string& name, KnownDirectory& known, const struct timespec& changed,
                               bool dated, Seen& seen) {
    const bool same = dated && same_time(changed, known.missing_changed);
    std::string found = first_on_disk(look, variants, name, &known, seen);
    if (found != name || !dated) return found;
    if (!same) known.missing.clear();
    known.missing_changed = changed;
    known.missing.insert(name);
    known.missing_current = true;
    return name;
}

// The entry of a directory that this process does not remember (a relative one: the
// current directory may change), looked up afresh.
std::string look_up_afresh(const std::string& dir, const std::string& name, Seen& seen, bool written_absent) {
    if (const auto variants = case_variants(name)) {
        if (!written_absent && exists(dir, name, seen)) return name;
        return first_on_disk(DirectoryLook(dir), *variants, name, nullptr, seen);
    }
    // A name of many letters is read from the listing, its own spelling first, without
    // a look at that spelling alone: an entry that is there is opened, tested or
    // removed on the path as written without a lookup, so the names looked up here are
    // mostly ones to be made. The listing serves this lookup alone: its change time
    // would tell nothing.
    std::set<std::string> names;
    if (!list_names(dir, names) || names.count(name)) return name;
    std::string variant = case_variant(names, name);
    return variant.empty() ? name : variant;
}

// Whether NAME, found missing in every case in a directory never listed, is missing
// still: DIR has not changed since, at the cost of one stat (its time in CHANGED,
// DATED when it could be taken).
bool missing_still(const std::string& dir, const std::string& name, KnownDirectory& known, struct timespec& changed,
                   bool& dated, Seen& seen) {
    if (!known.missing.count(name)) return false;
    dated = change_time(dir, changed, seen);
    seen.memory = dated && same_time(changed, known.missing_changed);
    known.missing_current = seen.memory;
    return seen.memory;
}

// Whether NAME is known to be in DIR in no case, as far as one stat can still tell:
// missing from the listing, or found missing in every case, DIR unchanged since.
bool known_missing(const std::string& dir, const std::string& name, KnownDirectory& known, Seen& seen) {
    struct timespec changed {};
    bool dated = false;
    if (!known.listed) return missing_still(dir, name, known, changed, dated, seen);
    seen.memory = change_time(dir, changed, seen) && same_time(changed, known.changed);
    return seen.memory;
}

// The entry of a directory never listed that NAME stands for. A name of few letters
// found missing in every case while the directory has not changed since is missing
// still, at the cost of one stat: only a case variant could change the answer, and
// making one changes the directory.
std::optional<std::string> lookup_unlisted(const std::string& dir, const std::string& name, KnownDirectory& known,
                                           Seen& seen, bool written_absent) {
    struct timespec changed {};
    bool dated = false;
    if (missing_still(dir, name, known, changed, dated, seen)) return name;
    if (!written_absent && exists(dir, name, seen)) {
        known.names.insert(name);
        return name;
    }
    const auto variants = case_variants(name);
    if (!variants) return std::nullopt;
    const DirectoryLook look(dir);
    if (!dated) dated = look.change_time(changed, seen);
    std::string found = variant_or_missing(look, *variants, name, known, changed, dated, seen);
    if (found != name) known.aliases[name] = found;
    return found;
}

// The entry of DIR that NAME stands for: the exact spelling, else the first entry in
// byte order that equals it without regard to case, else NAME itself (a new file
// gets the name as written). A name of few letters is looked for in each of its cases
// until DIR was listed for a longer one. SEEN tells whether a call found DIR there
// and whether the answer came from memory.
std::string lookup_name(const std::string& dir, const std::string& name, Seen& seen, bool written_absent = false) {
    if (dir[0] != '/') return look_up_afresh(dir, name, seen, written_absent);
    KnownDirectory& known = known_directories()[dir];
    known.missing_current = false;
    if (const std::string* entry = remembered_entry(known, name)) {
        seen.memory = true;
        seen.known = &known;
        return *entry;
    }
    if (!known.listed) {
        if (const auto found = lookup_unlisted(dir, name, known, seen, written_absent)) return *found;
    } else if (known_missing(dir, name, known, seen)) {
        return name;
    }
    // A directory that cannot be listed: the name as written (it was not there by
    // that spelling when last looked at, or could not be looked at).
    if (!read_directory(dir, known, seen)) {
        known_directories().erase(dir);
        resolved_paths().clear();
        return name;
    }
    if (known.names.count(name)) return name;
    std::string variant = case_variant(known.names, name);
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

// The directory that a text's drive maps: "" for a text without a drive (a host
// path), null for a drive that no variable maps.
const char* drive_root(const std::string& dos_text) {
    if (dos_text.size() < 2 || !is_ascii_letter(dos_text[0]) || dos_text[1] != ':') return "";
    char var[] = "MEMOCAST_DRIVE_?";
    var[sizeof var - 2] = static_cast<char>(dos_text[0] & ~0x20);
    const char* root = std::getenv(var);
    return root && *root ? root : nullptr;
}

// What translate made of a DOS text.
struct Translation {
    std::string host;
    // Whether a name on the way came from memory, and what the last lookup saw of its
    // directory (a call that found it there shows every name before it still good).
    bool remembered = false;
    Seen last;
};

// The host path for DOS_TEXT, a text with a drive mapped onto ROOT or a host path
// (ROOT empty), each name found in its directory by LOOKUP(dir, name, seen).
template <typename Lookup>
Translation translate(const std::string& dos_text, const char* root, Lookup lookup) {
    Translation t;
    std::string& host = t.host;
    std::size_t i = 0;
    // Below a drive's directory, the names appended so far (where each begins): DOS
    // never climbs above a drive's root, so ".." there stays at the root.
    const bool on_drive = *root != '\0';
    std::vector<std::size_t> below_root;
    t.last.directory = true;
    // The names as written, and a separator each, fit unless a lookup found a longer one.
    host.reserve(std::strlen(root) + dos_text.size() + 1);
    if (on_drive) {
        host.append(root);
        i = 2;
    } else if (!dos_text.empty() && dos_is_separator(dos_text[0])) {
        host.push_back('/');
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
        t.last = Seen();
        static const std::string current = ".";
        std::string name = lookup(host.empty() ? current : host, written, t.last);
        t.remembered = t.remembered || t.last.memory;
        if (on_drive) below_root.push_back(host.size());
        if (!host.empty() && host.back() != '/') host += '/';
        host += name;
    }
    if (!host.empty() && dos_is_separator(dos_text.back()) && host.back() != '/') host += '/';
    return t;
}

// The entry of DIR that NAME stands for as far as the memory tells it, else NAME as
// written, noted in SPELLED as a guess.
std::string remembered_or_written(const std::string& dir, const std::string& name, Seen& seen,
                                  DosSpelledPath& spelled) {
    if (dir[0] == '/') {
        if (const auto at = known_directories().find(dir); at != known_directories().end()) {
            if (const std::string* entry = remembered_entry(at->second, name)) {
                seen.memory = true;
                seen.known = &at->second;
                return *entry;
            }
        }
        spelled.guesses.emplace_back(dir, name);
    }
    spelled.guessed = true;
    return name;
}

// Whether HOST is DIR's entry NAME.
bool is_entry(const std::string& host, const std::string& dir, const std::string& name) {
    const std::size_t slash = dir.back() == '/' ? 0 : 1;
    return host.size() == dir.size() + slash + name.size() && host.compare(0, dir.size(), dir) == 0 &&
           host.compare(dir.size() + slash, name.size(), name) == 0;
}

// host_path's work, and dos_spelled_path's when SPELLED is given: each name is then
// taken from memory or as written, never looked up. ABSENT, when given, is a host
// path that a call found nothing at: a name looked up whose entry it would be as
// written is not looked for by that spelling again.
std::string resolve(const std::string& dos_text, bool& rests_on_memory, DosSpelledPath* spelled,
                    const std::string* absent = nullptr) {
    // A DOS text from the root without a drive is on the current drive.
    if (!dos_text.empty() && dos_text[0] == '\\') {
        return resolve(std::string(1, current_drive()) + ":" + dos_text, rests_on_memory, spelled, absent);
    }
    rests_on_memory = false;
    const char* root = drive_root(dos_text);
    if (!root) return "";
    std::unordered_map<std::string, ResolvedPath>& resolved = resolved_paths();
    if (const auto at = resolved.find(dos_text); at != resolved.end() && at->second.root == root) {
        // As a lookup of the last name there would: a name made next is not the only
        // change since a name was found missing there.
        if (at->second.last_directory) at->second.last_directory->missing_current = false;
        rests_on_memory = at->second.rests_on_memory;
        return at->second.host;
    }
    KnownDirectory* last_directory = nullptr;
    bool from_memory = true;
    const Translation t = translate(dos_text, root, [&](const std::string& dir, const std::string& name, Seen& seen) {
        std::string entry = spelled ? remembered_or_written(dir, name, seen, *spelled)
                                    : lookup_name(dir, name, seen, absent && is_entry(*absent, dir, name));
        last_directory = seen.known;
        from_memory = from_memory && seen.known;
        return entry;
    });
    rests_on_memory = t.remembered && !t.last.directory;
    if (from_memory) resolved[dos_text] = {root, t.host, rests_on_memory, last_directory};
    return t.host;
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
    if (std::erase_if(at->second.aliases, [&](const auto& alias) { return spells_name(alias.first); }) != 0)
        resolved_paths().clear();
    // A name made just after a lookup found the directory as its missing names were
    // dated leaves them missing still, dated anew: the next new name costs one stat
    // instead of a look at each of its cases.
    Seen seen;
    if (std::exchange(at->second.missing_current, false) && present &&
        !change_time(dir, at->second.missing_changed, seen))
        at->second.missing.clear();
    const bool changed = present ? at->second.names.insert(name).second : at->second.names.erase(name) != 0;
    if (changed && (!present || at->second.listed)) resolved_paths().clear();
    // The change is this process's own, made where no other node makes names (a
    // base's text files are made under its lock): the listing stays good.
    if (changed && at->second.listed && !change_time(dir, at->second.changed, seen)) known.erase(at);
}

void dos_forget_directory(const std::string& host) {
    std::string dir, name;
    if (!split_host_path(host, dir, name)) return;
    known_directories().erase(dir);
    resolved_paths().clear();
}

void dos_forget_directories() {
    known_directories().clear();
    resolved_paths().clear();
    known_drive() = KnownDrive();
}

std::string host_path(const std::string& dos_text, bool& rests_on_memory) {
    return resolve(dos_text, rests_on_memory, nullptr);
}

std::string host_path(const std::string& dos_text) {
    bool rests_on_memory;
    return host_path(dos_text, rests_on_memory);
}

std::string dos_host_path_after(const std::string& dos_text, const std::string& absent, bool& rests_on_memory) {
    return resolve(dos_text, rests_on_memory, nullptr, &absent);
}

DosSpelledPath dos_spelled_path(const std::string& dos_text) {
    DosSpelledPath spelled;
    spelled.host = resolve(dos_text, spelled.rests_on_memory, &spelled);
    return spelled;
}

void dos_note_spelled(const DosSpelledPath& spelled, bool last_stays) {
    for (const auto& [dir, name] : spelled.guesses) {
        // A name that a ".." took off again was not on the way the call went.
        const std::string joined = entry_path(dir, name);
        const std::string& host = spelled.host;
        if (host.compare(0, joined.size(), joined) != 0) continue;
        const bool last = host.size() == joined.size() || host.find_first_not_of('/', joined.size()) == std::string::npos;
        if (last ? !last_stays : host[joined.size()] != '/') continue;
        KnownDirectory& known = known_directories()[dir];
        // A listing is read whole again when it does not answer: a name added to it alone
        // would stand for its other cases before a spelling that sorts first.
        if (known.listed) continue;
        known.names.insert(name);
        known.missing.erase(name);
    }
}

void dos_forget_way(const std::string& host) {
    resolved_paths().clear();
    std::map<std::string, KnownDirectory>& known = known_directories();
    for (auto at = known.begin(); at != known.end();) {
        const std::string& dir = at->first;
        const bool on_way = host.compare(0, dir.size(), dir) == 0 &&
                            (host.size() == dir.size() || host[dir.size()] == '/' || dir.back() == '/');
        at = on_way ? known.erase(at) : std::next(at);
    }
}
