#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos_clock.h"
#include "platform/dos_lock_request.h"
#include "platform/dos_path.h"
#include "platform/dos_seams.h"
#include "platform/dos_transfer_loops.h"

namespace {

// Closes FD and fails with ERROR.
int refuse_descriptor(int fd, int error) {
    dos_seam.close(fd);
    errno = error;
    return -1;
}

// Keeps a descriptor only when it is a regular file (a directory is refused with
// EISDIR, anything else with ENXIO, as Linux refuses a FIFO with no reader): a
// FIFO, a device or a socket in place of a host file would block a read, end no
// read loop or take a posting's bytes away. The open itself does not wait
// (O_NONBLOCK); the regular file kept gets back the status flags it was opened
// with (FLAGS), without O_NONBLOCK, in one request. Linux ignores the flag on a
// regular file's transfers and OFD lock requests today (and has no mandatory locking
// any more), but says that it may give it a meaning there one day: the reads, writes
// and locks that every other node relies on are not left to that.
// LENGTH, when given, receives the file's length from the same look at it.
int keep_regular_file(int fd, int flags, int64_t* length) {
    struct stat st;
    if (dos_seam.fstat(fd, &st) != 0) return refuse_descriptor(fd, errno);
    if (!S_ISREG(st.st_mode)) return refuse_descriptor(fd, S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
    if (dos_seam.fcntl_flags(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse_descriptor(fd, errno);
    if (length) *length = st.st_size;
    return fd;
}

// A file on which another program holds a lease (Samba with kernel oplocks for a node's
// oplock, an NFS server for a client's delegation) refuses an open that does not wait
// with EWOULDBLOCK, and the system asks the holder to let it go: the open is made again
// after pauses until the holder has, for about as long as a poster waits for a base's
// lock. Any other failure is told at once.
constexpr uint32_t lease_wait_budget_ticks = 180;

int open_not_waiting(const char* host, int flags) {
    std::optional<DosRetryPacer> pacer;
    for (;;) {
        int fd;
        do {
            fd = dos_seam.open(host, flags | O_CLOEXEC | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EWOULDBLOCK) return fd;
        if (!pacer) pacer.emplace(lease_wait_budget_ticks);
        if (!pacer->wait()) {
            errno = EWOULDBLOCK;
            return -1;
        }
    }
}

int open_host(const std::string& dos_path, int flags, int64_t* length = nullptr) {
    const auto open_file = [&](const std::string& host) {
        if (host.empty()) {
            errno = ENOENT;  // a drive that no variable maps: the path is not found
            return -1;
        }
        int fd = open_not_waiting(host.c_str(), flags);
        if (fd < 0) return -1;
        fd = keep_regular_file(fd, flags, length);
        if (fd >= 0 && (flags & O_CREAT)) dos_note_name(host, true);
        return fd;
    };
    // A create must find a name in another case before it makes one as written.
    return (flags & O_CREAT) ? dos_on_host_path(dos_path, open_file) : dos_on_existing_path(dos_path, open_file);
}

int access_flags(DosAccess access) {
    switch (access) {
    case dos_write_only: return O_WRONLY;
    case dos_read_write: return O_RDWR;
    default: return O_RDONLY;
    }
}

DosLockResult set_lock(int handle, short type, uint32_t offset, uint32_t length) {
    // POSIX reads a length of 0 as "to the end of the file and beyond"; DOS locks
    // nothing then.
    if (length == 0) return dos_lock_done;
    const int error = dos_lock_request(handle, F_OFD_SETLK, type, offset, length);
    return error == 0 ? dos_lock_done : dos_lock_error_advice(error);
}

}  // namespace

int dos_open(const std::string& dos_path, DosAccess access, int64_t* length) {
    return open_host(dos_path, access_flags(access), length);
}

int dos_open_append(const std::string& dos_path) {
    return open_host(dos_path, O_RDWR | O_APPEND | O_CREAT);
}

int dos_create(const std::string& dos_path) { return open_host(dos_path, O_RDWR | O_CREAT | O_TRUNC); }

int dos_create_new(const std::string& dos_path) {
    return open_host(dos_path, O_RDWR | O_CREAT | O_EXCL);
}

int dos_close(int handle) { return dos_seam.close(handle); }

int dos_create_scratch() {
    const char* dir = std::getenv("TMPDIR");
    const std::string directory = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    int fd = dos_seam.open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    // A file system without unnamed files: a named one, its name removed at once.
    std::string name = directory + "/memocast-scratch-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) dos_seam.unlink(name.c_str());
    return fd;
}

long dos_read(int handle, void* buffer, unsigned count) { return dos_seam.raw_read(handle, buffer, count); }

long dos_write(int handle, const void* buffer, unsigned count) {
    return dos_seam.raw_write(handle, buffer, count);
}

long dos_read_known(int handle, void* buffer, unsigned count, int64_t known, bool& ended) {
    return dos_read_up_to(count, known, ended, [&](unsigned done) {
        return dos_seam.read(handle, static_cast<char*>(buffer) + done, count - done);
    });
}

long dos_read_at(int handle, int64_t offset, void* buffer, unsigned count) {
    return dos_read_whole(count, [&](unsigned done) {
        return dos_seam.pread(handle, static_cast<char*>(buffer) + done, count - done,
                              static_cast<off_t>(offset + done));
    });
}

long dos_write_at(int handle, int64_t offset, const void* buffer, unsigned count) {
    return dos_seam.raw_write_at(handle, offset, buffer, count);
}

int64_t dos_seek(int handle, int64_t offset, DosOrigin origin) {
    int whence = origin == dos_from_current ? SEEK_CUR : origin == dos_from_end ? SEEK_END : SEEK_SET;
    return dos_seam.lseek(handle, static_cast<off_t>(offset), whence);
}

int64_t dos_file_length(int handle) {
    struct stat st;
    if (dos_seam.fstat(handle, &st) != 0) return -1;
    return st.st_size;
}

int dos_truncate(int handle, int64_t length) {
    return dos_seam.ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int dos_commit(int handle) { return dos_seam.fsync(handle) == 0 ? 0 : -1; }

void dos_start_commit(int handle) { static_cast<void>(dos_seam.sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE)); }

int dos_commit_entry(const std::string& dos_path) {
    std::string host = host_path(dos_path);
    if (host.empty()) return -1;
    size_t slash = host.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    int fd = dos_seam.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result = dos_seam.fsync(fd) == 0 ? 0 : -1;
    dos_seam.close(fd);
    return result;
}

int dos_delete(const std::string& dos_path) {
    return dos_on_existing_path(dos_path, [](const std::string& host) {
        if (host.empty() || dos_seam.unlink(host.c_str()) != 0) return -1;
        dos_note_name(host, false);
        return 0;
    }, true);
}

bool dos_same_file(int handle, const std::string& dos_path) {
    std::string host = host_path(dos_path);
    struct stat by_handle, by_name;
    if (host.empty() || dos_seam.fstat(handle, &by_handle) != 0 || dos_seam.stat(host.c_str(), &by_name) != 0)
        return false;
    return by_handle.st_dev == by_name.st_dev && by_handle.st_ino == by_name.st_ino;
}

DosLockResult dos_lock_error_advice(int error) {
    return (error == EAGAIN || error == EACCES || error == EINTR) ? dos_lock_retry : dos_lock_no_retry;
}

DosLockResult dos_lock(int handle, uint32_t offset, uint32_t length) {
    return set_lock(handle, F_WRLCK, offset, length);
}

DosLockResult dos_unlock(int handle, uint32_t offset, uint32_t length) {
    return set_lock(handle, F_UNLCK, offset, length);
}
