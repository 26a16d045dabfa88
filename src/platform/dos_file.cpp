#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/dos_seams.h"

namespace {

int open_host(const std::string& dos_path, int flags) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    int fd;
    do {
        fd = DOS_SEAM.open(host.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // DOS opens files only; Linux also opens a directory for reading (an open for
    // writing it refuses itself).
    struct stat st;
    if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY && DOS_SEAM.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        DOS_SEAM.close(fd);
        errno = EISDIR;
        return -1;
    }
    if (fd >= 0 && (flags & O_CREAT)) DOS_NOTE_NAME(host, true);
    return fd;
}

int access_flags(DOS_ACCESS access) {
    switch (access) {
    case DOS_WRITE_ONLY: return O_WRONLY;
    case DOS_READ_WRITE: return O_RDWR;
    default: return O_RDONLY;
    }
}

DOS_LOCK_RESULT set_lock(int handle, short type, uint32_t offset, uint32_t length) {
    // POSIX reads a length of 0 as "to the end of the file and beyond"; DOS locks
    // nothing then.
    if (length == 0) return DOS_LOCK_DONE;
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (DOS_SEAM.fcntl(handle, F_OFD_SETLK, &fl) == 0) return DOS_LOCK_DONE;
    return DOS_LOCK_ERROR_ADVICE(errno);
}

}  // namespace

int DOS_OPEN(const std::string& dos_path, DOS_ACCESS access) {
    return open_host(dos_path, access_flags(access));
}

int DOS_OPEN_APPEND(const std::string& dos_path) {
    return open_host(dos_path, O_WRONLY | O_APPEND | O_CREAT);
}

int DOS_CREATE(const std::string& dos_path) { return open_host(dos_path, O_RDWR | O_CREAT | O_TRUNC); }

int DOS_CREATE_NEW(const std::string& dos_path) {
    return open_host(dos_path, O_RDWR | O_CREAT | O_EXCL);
}

int DOS_CLOSE(int handle) { return DOS_SEAM.close(handle); }

long DOS_READ(int handle, void* buffer, unsigned count) { return DOS_SEAM.raw_read(handle, buffer, count); }

long DOS_WRITE(int handle, const void* buffer, unsigned count) {
    return DOS_SEAM.raw_write(handle, buffer, count);
}

int64_t DOS_SEEK(int handle, int64_t offset, DOS_ORIGIN origin) {
    int whence = origin == DOS_FROM_CURRENT ? SEEK_CUR : origin == DOS_FROM_END ? SEEK_END : SEEK_SET;
    return DOS_SEAM.lseek(handle, static_cast<off_t>(offset), whence);
}

int64_t DOS_FILE_LENGTH(int handle) {
    struct stat st;
    if (DOS_SEAM.fstat(handle, &st) != 0) return -1;
    return st.st_size;
}

int DOS_TRUNCATE(int handle, int64_t length) {
    return DOS_SEAM.ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int DOS_COMMIT(int handle) { return DOS_SEAM.fsync(handle) == 0 ? 0 : -1; }

int DOS_COMMIT_ENTRY(const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    size_t slash = host.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    int fd = DOS_SEAM.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result = DOS_SEAM.fsync(fd) == 0 ? 0 : -1;
    DOS_SEAM.close(fd);
    return result;
}

int DOS_DELETE(const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    if (host.empty()) return -1;
    if (DOS_SEAM.unlink(host.c_str()) != 0) return -1;
    DOS_NOTE_NAME(host, false);
    return 0;
}

bool DOS_SAME_FILE(int handle, const std::string& dos_path) {
    std::string host = HOST_PATH(dos_path);
    struct stat by_handle, by_name;
    if (host.empty() || DOS_SEAM.fstat(handle, &by_handle) != 0 || DOS_SEAM.stat(host.c_str(), &by_name) != 0)
        return false;
    return by_handle.st_dev == by_name.st_dev && by_handle.st_ino == by_name.st_ino;
}

DOS_LOCK_RESULT DOS_LOCK_ERROR_ADVICE(int error) {
    return (error == EAGAIN || error == EACCES || error == EINTR) ? DOS_LOCK_RETRY : DOS_LOCK_NO_RETRY;
}

DOS_LOCK_RESULT DOS_LOCK(int handle, uint32_t offset, uint32_t length) {
    return set_lock(handle, F_WRLCK, offset, length);
}

DOS_LOCK_RESULT DOS_UNLOCK(int handle, uint32_t offset, uint32_t length) {
    return set_lock(handle, F_UNLCK, offset, length);
}
