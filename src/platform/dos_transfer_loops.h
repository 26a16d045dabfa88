// The loops of a whole transfer over system calls that may move fewer bytes than
// asked: STEP(done) moves the bytes from DONE on and returns what the call returned.
#pragma once

#include <cerrno>

#include <sys/types.h>

// Reads until COUNT bytes or the end of the file: bytes read, -1 on a failure before any.
template <typename Step>
long dos_read_whole(unsigned count, Step step) {
    unsigned done = 0;
    while (done < count) {
        ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<long>(done) : -1;
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return static_cast<long>(done);
}

// Writes all COUNT bytes: a full disk, or a file at its size limit, gives the short
// count that DOS reports; another failure before any byte gives -1.
template <typename Step>
long dos_write_whole(unsigned count, Step step) {
    unsigned done = 0;
    while (done < count) {
        ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG && done == 0) return -1;
        if (n <= 0) break;
        done += static_cast<unsigned>(n);
    }
    return static_cast<long>(done);
}
