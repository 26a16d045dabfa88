// The record manager's small file utilities: a create with retries, a close that
// reports a failure, and their console report. They are the only part of the record
// manager that prints.
#include <cstdio>

#include "dram/dram_internal.h"
#include "platform/dos_clock.h"
#include "platform/dos_directory.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace {

constexpr int CREATE_ATTEMPTS = 32;
constexpr int REPORT_NAME_LENGTH = 78;

}  // namespace

// A missing file or path, or a lack of handles, is reported at once; any other
// refusal (a file another process holds) is tried again each second.
int CREATEFILE(const char* NAME) {
    for (int attempt = 1;; ++attempt) {
        int error = 0;
        int handle = DOS_CREATE_WITH_ERROR(NAME, &error);
        if (handle >= 0) return handle;
        if (error == DOS_ERROR_FILE_NOT_FOUND || error == DOS_ERROR_PATH_NOT_FOUND ||
            error == DOS_ERROR_TOO_MANY_OPEN_FILES || attempt == CREATE_ATTEMPTS) {
            PRT_ERROR("create", NAME);
            return -1;
        }
        DOS_SLEEP_SECONDS(1);
    }
}

int16_t CLOSEFILE(int HANDLE, const char* NAME) {
    int result = DOS_CLOSE(HANDLE);
    if (result < 0) {
        PRT_ERROR("close", NAME);
        return -1;
    }
    return 0;
}

void PRT_ERROR(const char* FS, const char* NS) {
    std::printf("\r\n\nERROR: unable to %s: %.*s\r\n\n", FS, REPORT_NAME_LENGTH, NS);
    std::fflush(stdout);
    DOS_SLEEP_SECONDS(1);
}
