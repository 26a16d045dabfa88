#include "platform/dos_seams.h"

#include "platform/dos_transfer_loops.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// open and fcntl take variable arguments; the seams name the ones used.
int open_with_mode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int fcntl_with_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

int fcntl_with_int(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

constexpr DosSeams real_calls = {
    .raw_read = dos_raw_read,
    .raw_write = dos_raw_write,
    .raw_write_at = dos_raw_write_at,
    .pause_ms = dos_raw_pause_ms,
    .open = open_with_mode,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .lseek = ::lseek,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .ftruncate = ::ftruncate,
    .fsync = ::fsync,
    .sync_file_range = ::sync_file_range,
    .fcntl = fcntl_with_lock,
    .fcntl_flags = fcntl_with_int,
    .timer_create = ::timer_create,
    .timer_settime = ::timer_settime,
    .timer_delete = ::timer_delete,
    .sigaction = ::sigaction,
    .gettid = ::gettid,
    .fstat = ::fstat,
    .fstatfs = ::fstatfs,
    .mmap = ::mmap,
    .munmap = ::munmap,
    .inotify_init1 = ::inotify_init1,
    .inotify_add_watch = ::inotify_add_watch,
    .inotify_rm_watch = ::inotify_rm_watch,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstatat = ::fstatat,
    .link = ::link,
    .rename = ::rename,
    .unlink = ::unlink,
    .mkdir = ::mkdir,
    .access = ::access,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .clock_gettime = ::clock_gettime,
    .localtime_r = ::localtime_r,
    .nanosleep = ::nanosleep,
    .isatty = ::isatty,
};

}  // namespace

// Constant-initialised, so that the clock's start, read while the program starts,
// already finds the real calls.
constinit DosSeams dos_seam = real_calls;
constinit const DosSeams dos_real_seams = real_calls;

void dos_restore_seams() { dos_seam = dos_real_seams; }

// Reads until COUNT bytes or the end of the file, as a DOS read of a disk file does.
long dos_raw_read(int handle, void* buffer, unsigned count) {
    return dos_read_whole(count, [&](unsigned done) {
        return dos_seam.read(handle, static_cast<char*>(buffer) + done, count - done);
    });
}

// Writes all COUNT bytes; a full disk, or a file at its size limit, gives the short
// count that DOS reports.
long dos_raw_write(int handle, const void* buffer, unsigned count) {
    return dos_write_whole(count, [&](unsigned done) {
        return dos_seam.write(handle, static_cast<const char*>(buffer) + done, count - done);
    });
}

// The same at OFFSET, in positioned writes.
long dos_raw_write_at(int handle, int64_t offset, const void* buffer, unsigned count) {
    return dos_write_whole(count, [&](unsigned done) {
        return dos_seam.pwrite(handle, static_cast<const char*>(buffer) + done, count - done,
                               static_cast<off_t>(offset + done));
    });
}

void dos_raw_pause_ms(unsigned milliseconds) {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    while (dos_seam.nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
