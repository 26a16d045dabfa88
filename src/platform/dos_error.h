// DOS error codes of a failed create, for callers whose retry rule depends on why
// the create failed, and the causes of a failed open that a refusal names.
#pragma once

#include <string>

enum DosErrorCode {
    dos_error_file_not_found = 2,
    dos_error_path_not_found = 3,
    dos_error_too_many_open_files = 4,
    dos_error_access_denied = 5,
};

// dos_create that also gives DOS's error code of a failure in *DOS_ERROR: path not
// found for a missing directory or an unmapped drive, too many open files for a lack
// of handles, access denied for every other refusal.
int dos_create_with_error(const std::string& dos_path, int* dos_error);

// Why the last open or create failed, for a line that names the cause: asked right
// after the failure, before any other call.
enum class DosOpenCause {
    other,
    not_regular_file,     // a FIFO, a device or a socket in place of the file
    too_many_open_files,  // the process or the system has no descriptor left
    too_large,            // a text above the length its reader takes
};
DosOpenCause dos_open_cause();
