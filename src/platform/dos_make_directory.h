// Making directories and telling whether one is empty, for tools that lay out a
// host tree.
#pragma once

#include <string>

// Makes the directory DOS_PATH names (its parent must exist); 0, or -1.
int dos_mkdir(const std::string& dos_path);
// The number of entries of the directory other than "." and "..", or -1 when
// DOS_PATH names no directory that can be read.
int dos_directory_entries(const std::string& dos_path);
