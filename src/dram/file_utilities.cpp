// The record manager's small file utilities: a create with retries, a close that
// reports a failure, their console report, and the existence tests. They are the
// only part of the record manager that prints.
#include <cstdio>
#include <cstring>

#include "dram/dram_internal.h"
#include "platform/dos_clock.h"
#include "platform/dos_directory.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace {

constexpr int CREATE_ATTEMPTS = 32;
constexpr int REPORT_NAME_LENGTH = 78;
constexpr int DIRECTORY_NAME_LENGTH = 139;
constexpr unsigned FILES_ONLY = 0x07;
constexpr unsigned FILES_AND_DIRECTORIES = 0x17;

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

int16_t FEXIST(const char* FNAME) { return DOS_FIND_FIRST(FNAME, FILES_ONLY) ? 1 : 0; }

// Any entry in the directory, its own and its parent's included, answers 1.
int16_t DEXIST(const char* DNAME) {
    char work[DIRECTORY_NAME_LENGTH + 8];
    std::snprintf(work, sizeof work, "%.*s", DIRECTORY_NAME_LENGTH, DNAME);
    size_t length = std::strlen(work);
    if (length > 0 && (work[length - 1] == '\\' || work[length - 1] == '/')) work[--length] = '\0';
    std::strcat(work, DNAME[0] == '/' ? "/*.*" : "\\*.*");
    return DOS_FIND_FIRST(work, FILES_AND_DIRECTORIES) ? 1 : 0;
}
