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

constexpr int create_attempts = 32;
constexpr int report_name_length = 78;

}  // namespace

// A missing file or path, or a lack of handles, is reported at once; any other
// refusal (a file another process holds) is tried again each second.
int CREATEFILE(const char* NAME) {
    for (int attempt = 1;; ++attempt) {
        int error = 0;
        int handle = dos_create_with_error(NAME, &error);
        if (handle >= 0) return handle;
        if (error == dos_error_file_not_found || error == dos_error_path_not_found ||
            error == dos_error_too_many_open_files || attempt == create_attempts) {
            PRT_ERROR("create", NAME);
            return -1;
        }
        dos_sleep_seconds(1);
    }
}

int16_t CLOSEFILE(int HANDLE, const char* NAME) {
    int result = dos_close(HANDLE);
    if (result < 0) {
        PRT_ERROR("close", NAME);
        return -1;
    }
    return 0;
}

void PRT_ERROR(const char* FS, const char* NS) {
    std::printf("\r\n\nERROR: unable to %s: %.*s\r\n\n", FS, report_name_length, NS);
    std::fflush(stdout);
    dos_sleep_seconds(1);
}
