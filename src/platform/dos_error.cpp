/*
 * Sorts the errno that a failed open or create leaves into DOS error codes or causes a message can
 * name.
 */
#include "platform/dos_error.h"

#include <cerrno>

#include "platform/dos_file.h"

int dos_create_with_error(const std::string& dos_path, int* dos_error) {
    // A failure that sets no errno then counts as path not found, not as some earlier call's
    // error.
    errno = 0;
    int handle = dos_create(dos_path);
    if (handle >= 0) {
        *dos_error = 0;
    } else if (errno == 0 || errno == ENOENT || errno == ENOTDIR) {
        *dos_error = dos_error_path_not_found;
    } else if (errno == EMFILE || errno == ENFILE) {
        *dos_error = dos_error_too_many_open_files;
    } else {
        *dos_error = dos_error_access_denied;
    }
    return handle;
}

DosOpenCause dos_open_cause() {
    switch (errno) {
    case ENXIO: return DosOpenCause::not_regular_file;
    case EMFILE:
    case ENFILE: return DosOpenCause::too_many_open_files;
    case EFBIG: return DosOpenCause::too_large;
    // A directory (EISDIR) also ends here, unlike a FIFO or device.
    default: return DosOpenCause::other;
    }
}
