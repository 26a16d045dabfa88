// The byte-range request that both the lock primitive and the wait for a range
// send, so that the two ask for the same range in the same way.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos_seams.h"

// One open-file-description lock request (COMMAND: F_OFD_SETLK, or F_OFD_SETLKW to
// wait) of TYPE over LENGTH bytes at OFFSET: 0 when granted, else its errno.
inline int dos_lock_request(int handle, int command, short type, uint32_t offset, uint32_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    return dos_seam.fcntl(handle, command, &fl) == 0 ? 0 : errno;
}
