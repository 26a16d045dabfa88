// Writing a byte string completely at the current position of a raw handle.
#pragma once

#include <cstddef>
#include <string>

// True when every byte was written; false after a failed or short transfer
// (a full disk, a file size limit), which may have written a part.
bool write_whole(int handle, const void* bytes, size_t count);
inline bool write_whole(int handle, const std::string& bytes) {
    return write_whole(handle, bytes.data(), bytes.size());
}
