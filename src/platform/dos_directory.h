// Directory searches and the index swap of a rebuild.
#pragma once

#include <string>
#include <vector>

// Find-first: true when an entry of the directory matches the DOS wildcards of the
// last name (case of a-z ignored). Attribute 0x07 matches files only, 0x17 also
// directories.
bool dos_find_first(const std::string& dos_pattern, unsigned attributes);
// Find-first and find-next: the names of every entry that matches, in directory
// order; none when the directory cannot be read.
std::vector<std::string> dos_find_all(const std::string& dos_pattern, unsigned attributes);

// True when the directory holds an entry of any kind (a file, a directory, a link)
// under the last name of DOS_PATH, a name without wildcards, in any case of a-z: what
// dos_find_first(DOS_PATH, 0x17) tells, found by the name's lookup rather than by
// reading the whole directory.
bool dos_entry_exists(const std::string& dos_path);

// True when the directory DOS_DIR is there and a new file could be made in it (it
// is writable, not on a read-only mount); nothing is made.
bool dos_directory_takes_new_file(const std::string& dos_dir);

// The index swap of a rebuild, without a command interpreter: remove BAK if present;
// the index becomes the backup (hard link, else rename); NDX is renamed over IDX.
void dos_swap_index(const std::string& idx, const std::string& ndx, const std::string& bak);
