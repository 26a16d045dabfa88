// The loops of a whole transfer over system calls that may move fewer bytes than
// asked: STEP(done) moves the bytes from DONE on and returns what the call returned.
#pragma once

#include <cerrno>
#include <cstdint>

#include <sys/types.h>

// Reads until COUNT bytes or the end of the file: bytes read, -1 on a failure before
// any. A reader that knows how many bytes the file holds from where the reading
// starts (KNOWN, -1 when it does not) is spared the call that would find the end:
// once KNOWN bytes are in, a call that gives fewer bytes than it asked for ends at
// the end of the file. ENDED tells that the end was found (that, or a call of 0).
template <typename Step>
long dos_read_up_to(unsigned count, int64_t known, bool& ended, Step step) {
    unsigned done = 0;
    ended = false;
    while (done < count) {
        ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<long>(done) : -1;
        if (n == 0) {
            ended = true;
            break;
        }
        done += static_cast<unsigned>(n);
        if (known >= 0 && done >= known && done < count) {
            ended = true;
            break;
        }
    }
    return static_cast<long>(done);
}

template <typename Step>
long dos_read_whole(unsigned count, Step step) {
    bool ended;
    return dos_read_up_to(count, -1, ended, step);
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
