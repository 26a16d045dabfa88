// DOS file handles on Linux: opens with sharing modes, raw transfers, seeks and
// byte-range locks with DOS's retry advice.
// Handles are file descriptors; -1 marks a failure throughout.
//
// Every open and create gives a regular file only, without waiting for one: a
// directory fails with EISDIR, a FIFO, a device or a socket with ENXIO.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_clock.h"

enum DosAccess { dos_read_only = 0, dos_write_only = 1, dos_read_write = 2 };

// Opens an existing file, sharing deny-none (the other side's locks
// guard the data). LENGTH, when given, receives the file's length at the open.
int dos_open(const std::string& dos_path, DosAccess access, int64_t* length = nullptr);
// Opens for reading, and for writing at the end of the file, creating it (read/write
// permission) if absent.
int dos_open_append(const std::string& dos_path);
// Creates a file for reading and writing; an existing file is emptied.
int dos_create(const std::string& dos_path);
// Creates a file for reading and writing; fails when it exists (create-new).
int dos_create_new(const std::string& dos_path);
int dos_close(int handle);
// Makes an unnamed scratch file open for reading and writing in the temporary
// directory ($TMPDIR, else /tmp), gone once its handle is closed; -1 when none can be
// made. It is no host file: for a program that sets data aside while it shows it.
int dos_create_scratch();

// One raw transfer at the current position: bytes moved, 0 at end of file or when
// nothing could be written, -1 on failure. Goes through the raw_read and raw_write
// seams.
long dos_read(int handle, void* buffer, unsigned count);
long dos_write(int handle, const void* buffer, unsigned count);
// A read of COUNT bytes, or up to the end of the file, as dos_read's but through the
// read seam alone, for a reader that knows how many bytes the file holds from the
// position on (KNOWN, from dos_open's LENGTH; -1 when it does not): a call that gives
// fewer bytes than asked once KNOWN are in found the end, and ENDED tells so, so that
// no read is spent on finding it. Asking for one byte more than KNOWN tells a file
// that grew since. Bytes read, -1 on a failure before any.
long dos_read_known(int handle, void* buffer, unsigned count, int64_t known, bool& ended);
// Reads COUNT bytes at OFFSET, or up to the end of the file, in one positioned read
// for each piece the system gives (no seek, the position kept): bytes read, -1 on a
// failure before any.
long dos_read_at(int handle, int64_t offset, void* buffer, unsigned count);
// Writes COUNT bytes at OFFSET in positioned writes (the position kept), through the
// raw_write_at seam: bytes written (short on a full disk), -1 on a failure before any.
long dos_write_at(int handle, int64_t offset, const void* buffer, unsigned count);

enum DosOrigin { dos_from_start = 0, dos_from_current = 1, dos_from_end = 2 };
// The new position, or -1.
int64_t dos_seek(int handle, int64_t offset, DosOrigin origin);
// The file's length, or -1.
int64_t dos_file_length(int handle);
// Cuts the file back to LENGTH bytes; 0, or -1.
int dos_truncate(int handle, int64_t length);
// Flushes the file's data to disk; 0, or -1.
int dos_commit(int handle);
// Starts writing the file's data to disk and returns at once. The flushes of several
// files that follow find their data on its way, so that the file system's journal can
// take them in one commit. Only a hint: it keeps nothing safe, and a failure shows at
// the flush.
void dos_start_commit(int handle);
// Flushes the directory that holds DOS_PATH, so that a file just made keeps its
// name after a power loss; 0, or -1.
int dos_commit_entry(const std::string& dos_path);

int dos_delete(const std::string& dos_path);
// True when HANDLE still refers to the file that DOS_PATH names (same device and inode).
bool dos_same_file(int handle, const std::string& dos_path);

// DOS's suggested action after a refused lock request.
enum DosLockResult {
    dos_lock_done = 0,
    dos_lock_retry = 2,     // another holder has the range: delay and retry
    dos_lock_no_retry = 3,  // any other failure: do not retry
};
// Exclusive, non-blocking lock or unlock of LENGTH bytes at OFFSET, owned by the
// handle (open-file-description locks; they conflict with classic record locks).
// A LENGTH of 0 locks nothing.
DosLockResult dos_lock(int handle, uint32_t offset, uint32_t length);
DosLockResult dos_unlock(int handle, uint32_t offset, uint32_t length);
// An exclusive lock of LENGTH bytes at OFFSET that waits for another holder to let go,
// within PACER's budget: one non-blocking request first; while another holder (a
// poster, or any program whose classic record locks or Samba's share them) has the
// range, blocking requests that the system grants when the range is released, in
// turn with the other waiters, each ended by a timer when the notice falls due or the
// budget ends. dos_lock_retry once the budget is spent with the range still held,
// dos_lock_no_retry for any other failure. Without a timer the wait asks again after
// each of PACER's pauses instead.
DosLockResult dos_lock_waiting(int handle, uint32_t offset, uint32_t length, DosRetryPacer& pacer);
// The suggested action for the errno of a refused request: another holder
// (EAGAIN, EACCES, EINTR) means retry, anything else means do not retry.
DosLockResult dos_lock_error_advice(int error);
