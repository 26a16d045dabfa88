// DOS error codes of a failed create, for callers whose retry rule depends on why
// the create failed.
#pragma once

#include <string>

enum DOS_ERROR_CODE {
    DOS_ERROR_FILE_NOT_FOUND = 2,
    DOS_ERROR_PATH_NOT_FOUND = 3,
    DOS_ERROR_TOO_MANY_OPEN_FILES = 4,
    DOS_ERROR_ACCESS_DENIED = 5,
};

// DOS_CREATE that also gives DOS's error code of a failure in *DOS_ERROR: path not
// found for a missing directory or an unmapped drive, too many open files for a lack
// of handles, access denied for every other refusal.
int DOS_CREATE_WITH_ERROR(const std::string& dos_path, int* dos_error);
