// The seams of the platform layer: every system call that it makes goes through
// dos_seam, a table of plain function pointers that start as the real calls.
//
// Product code never changes the table. A test that does declares a SeamGuard
// (tests/common/seam_guard.h) first; the guard saves the whole table and puts it back
// when its scope ends, however the test leaves it. A replacement has the shape of
// the call it stands for, so it can fail, count or wrap the real one, which
// dos_real_seams holds:
//
//     SeamGuard seams;
//     dos_seam.fsync = [](int) { errno = EIO; return -1; };
//     EXPECT_EQ(dos_commit(handle), -1);
//
// seams.install_fake_clock() replaces the clocks and the sleep: a pause then moves the
// fake clock on by its length at once instead of waiting, and the fake counts the
// pauses and can run a hook at each one (say, to let another handle's lock go).
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>

struct flock;
struct statfs;

struct DosSeams {
    // The DOS transfers and pause above the system calls: one raw read or write of
    // COUNT bytes (dos_read, dos_write), a write of COUNT bytes at OFFSET that leaves
    // the position alone (dos_write_at) and a pause of milliseconds (dos_sleep_ms,
    // dos_sleep_seconds).
    long (*raw_read)(int handle, void* buffer, unsigned count);
    long (*raw_write)(int handle, const void* buffer, unsigned count);
    long (*raw_write_at)(int handle, int64_t offset, const void* buffer, unsigned count);
    void (*pause_ms)(unsigned milliseconds);

    // Open files.
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    // A read at an offset, the file position left where it was (dos_read_at).
    ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
    // A write at an offset, the file position left where it was (dos_write_at).
    ssize_t (*pwrite)(int fd, const void* buffer, std::size_t count, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    // The start of a file's write-back that does not wait for it (sync_file_range
    // with SYNC_FILE_RANGE_WRITE), behind dos_start_commit.
    int (*sync_file_range)(int fd, off_t offset, off_t count, unsigned int flags);
    // The lock request: fcntl with a struct flock (F_OFD_SETLK, or F_OFD_SETLKW for
    // one that waits).
    int (*fcntl)(int fd, int command, struct flock* lock);
    // The status flags' requests: fcntl with an int (F_GETFL, F_SETFL).
    int (*fcntl_flags)(int fd, int command, int argument);
    // The bound of a waiting lock request: a timer that signals the waiting thread
    // (its id from gettid), and the handler of that signal.
    int (*timer_create)(clockid_t clock, struct sigevent* event, timer_t* timer);
    int (*timer_settime)(timer_t timer, int flags, const struct itimerspec* value, struct itimerspec* old);
    int (*timer_delete)(timer_t timer);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
    pid_t (*gettid)();
    int (*fstat)(int fd, struct stat* st);
    // A read-only shared mapping of an open file (DosMapping), the file system it
    // lies on, and the unmapping.
    int (*fstatfs)(int fd, struct statfs* fs);
    void* (*mmap)(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, std::size_t length);
    // The watch of an open file's writes (DosWriteWatch): an inotify queue and a watch
    // in it; the queue is read through read.
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int queue, const char* path, uint32_t mask);
    int (*inotify_rm_watch)(int queue, int watch);

    // Names in directories.
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstatat)(int dir_fd, const char* name, struct stat* st, int flags);
    int (*link)(const char* from, const char* to);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    // Whether a name could be made (W_OK | X_OK on a directory), without making one.
    int (*access)(const char* path, int mode);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);

    // Clocks and sleep: CLOCK_MONOTONIC behind dos_ticks, CLOCK_REALTIME and
    // localtime_r behind dos_now, nanosleep behind every pause.
    int (*clock_gettime)(clockid_t clock, struct timespec* now);
    struct tm* (*localtime_r)(const time_t* seconds, struct tm* local);
    int (*nanosleep)(const struct timespec* length, struct timespec* left);

    // The console: whether a descriptor is a terminal.
    int (*isatty)(int fd);
};

extern DosSeams dos_seam;
// The real calls, for replacements that wrap them.
extern const DosSeams dos_real_seams;
// Puts every seam back to its real call.
void dos_restore_seams();

// The real DOS transfers and pause, over the read, write, pwrite and nanosleep seams.
long dos_raw_read(int handle, void* buffer, unsigned count);
long dos_raw_write(int handle, const void* buffer, unsigned count);
long dos_raw_write_at(int handle, int64_t offset, const void* buffer, unsigned count);
void dos_raw_pause_ms(unsigned milliseconds);
