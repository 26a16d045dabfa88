// DOS file handles on Linux: opens with sharing modes, raw transfers, seeks,
// byte-range locks with DOS's retry advice, directory searches and the index swap.
// Handles are file descriptors; -1 marks a failure throughout.
#pragma once

#include <cstdint>
#include <string>

enum DOS_ACCESS { DOS_READ_ONLY = 0, DOS_WRITE_ONLY = 1, DOS_READ_WRITE = 2 };

// Opens an existing file (not a directory), sharing deny-none (the other side's locks
// guard the data).
int DOS_OPEN(const std::string& dos_path, DOS_ACCESS access);
// Opens for writing at the end of the file, creating it (read/write permission) if absent.
int DOS_OPEN_APPEND(const std::string& dos_path);
// Creates a file for reading and writing; an existing file is emptied.
int DOS_CREATE(const std::string& dos_path);
// Creates a file for reading and writing; fails when it exists (create-new).
int DOS_CREATE_NEW(const std::string& dos_path);
int DOS_CLOSE(int handle);

// One raw transfer at the current position: bytes moved, 0 at end of file or when
// nothing could be written, -1 on failure. Goes through DOS_SEAMS.
long DOS_READ(int handle, void* buffer, unsigned count);
long DOS_WRITE(int handle, const void* buffer, unsigned count);

enum DOS_ORIGIN { DOS_FROM_START = 0, DOS_FROM_CURRENT = 1, DOS_FROM_END = 2 };
// The new position, or -1.
int64_t DOS_SEEK(int handle, int64_t offset, DOS_ORIGIN origin);
// The file's length, or -1.
int64_t DOS_FILE_LENGTH(int handle);
// Cuts the file back to LENGTH bytes; 0, or -1.
int DOS_TRUNCATE(int handle, int64_t length);
// Flushes the file's data to disk; 0, or -1.
int DOS_COMMIT(int handle);

int DOS_DELETE(const std::string& dos_path);
// True when HANDLE still refers to the file that DOS_PATH names (same device and inode).
bool DOS_SAME_FILE(int handle, const std::string& dos_path);

// DOS's suggested action after a refused lock request.
enum DOS_LOCK_RESULT {
    DOS_LOCK_DONE = 0,
    DOS_LOCK_RETRY = 2,     // another holder has the range: delay and retry
    DOS_LOCK_NO_RETRY = 3,  // any other failure: do not retry
};
// The length that, from offset 0, covers a whole file however long.
inline constexpr uint32_t WHOLE_FILE = 0x7FFFFFFF;
// Exclusive, non-blocking lock or unlock of LENGTH bytes at OFFSET, owned by the
// handle (open-file-description locks; they conflict with classic record locks).
// A LENGTH of 0 locks nothing.
DOS_LOCK_RESULT DOS_LOCK(int handle, uint32_t offset, uint32_t length);
DOS_LOCK_RESULT DOS_UNLOCK(int handle, uint32_t offset, uint32_t length);
// The suggested action for the errno of a refused request: another holder
// (EAGAIN, EACCES, EINTR) means retry, anything else means do not retry.
DOS_LOCK_RESULT DOS_LOCK_ERROR_ADVICE(int error);

// Find-first: true when an entry of the directory matches the DOS wildcards of the
// last name (case of a-z ignored). Attribute 0x07 matches files only, 0x17 also
// directories.
bool DOS_FIND_FIRST(const std::string& dos_pattern, unsigned attributes);

// Makes the directory DOS_PATH names (its parent must exist); 0, or -1.
int DOS_MKDIR(const std::string& dos_path);
// The number of entries of the directory other than "." and "..", or -1 when
// DOS_PATH names no directory that can be read.
int DOS_DIRECTORY_ENTRIES(const std::string& dos_path);

// The index swap of a rebuild, without a command interpreter: remove BAK if present;
// the index becomes the backup (hard link, else rename); NDX is renamed over IDX.
void DOS_SWAP_INDEX(const std::string& idx, const std::string& ndx, const std::string& bak);

// Test seams. Product code never changes them: tests replace the raw transfers and
// the pauses to inject failures and to count calls without waiting.
struct DOS_SEAMS {
    long (*raw_read)(int handle, void* buffer, unsigned count);
    long (*raw_write)(int handle, const void* buffer, unsigned count);
    void (*pause_ms)(unsigned milliseconds);
};
extern DOS_SEAMS DOS_SEAM;
// The real implementations, for seams that wrap them.
long DOS_RAW_READ(int handle, void* buffer, unsigned count);
long DOS_RAW_WRITE(int handle, const void* buffer, unsigned count);
void DOS_RAW_PAUSE_MS(unsigned milliseconds);
