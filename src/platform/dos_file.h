// DOS file handles on Linux: opens with sharing modes, raw transfers, seeks and
// byte-range locks with DOS's retry advice.
// Handles are file descriptors; -1 marks a failure throughout.
#pragma once

#include <cstdint>
#include <string>

enum DOS_ACCESS { DOS_READ_ONLY = 0, DOS_WRITE_ONLY = 1, DOS_READ_WRITE = 2 };

// Opens an existing file (not a directory), sharing deny-none (the other side's locks
// guard the data).
int DOS_OPEN(const std::string& dos_path, DOS_ACCESS access);
// Opens for reading, and for writing at the end of the file, creating it (read/write
// permission) if absent.
int DOS_OPEN_APPEND(const std::string& dos_path);
// Creates a file for reading and writing; an existing file is emptied.
int DOS_CREATE(const std::string& dos_path);
// Creates a file for reading and writing; fails when it exists (create-new).
int DOS_CREATE_NEW(const std::string& dos_path);
int DOS_CLOSE(int handle);

// One raw transfer at the current position: bytes moved, 0 at end of file or when
// nothing could be written, -1 on failure. Goes through the raw_read and raw_write
// seams.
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
// Flushes the directory that holds DOS_PATH, so that a file just made keeps its
// name after a power loss; 0, or -1.
int DOS_COMMIT_ENTRY(const std::string& dos_path);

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
