#include "platform/dos_error.h"

#include <cerrno>

#include "platform/dos_file.h"

int DOS_CREATE_WITH_ERROR(const std::string& dos_path, int* dos_error) {
    errno = 0;
    int handle = DOS_CREATE(dos_path);
    if (handle >= 0) {
        *dos_error = 0;
    } else if (errno == 0 || errno == ENOENT || errno == ENOTDIR) {
        *dos_error = DOS_ERROR_PATH_NOT_FOUND;
    } else if (errno == EMFILE || errno == ENFILE) {
        *dos_error = DOS_ERROR_TOO_MANY_OPEN_FILES;
    } else {
        *dos_error = DOS_ERROR_ACCESS_DENIED;
    }
    return handle;
}
