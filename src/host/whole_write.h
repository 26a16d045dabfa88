// Writing a byte string completely at the current position of a raw handle, or at
// an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when every byte was written; false after a failed or short transfer
// (a full disk, a file size limit), which may have written a part.
bool write_whole(int handle, const void* bytes, size_t count);
inline bool write_whole(int handle, const std::string& bytes) {
    return write_whole(handle, bytes.data(), bytes.size());
}
// True when every byte was written at OFFSET in positioned writes, the position left
// alone; false as write_whole is.
bool write_whole_at(int handle, int64_t offset, const void* bytes, size_t count);
inline bool write_whole_at(int handle, int64_t offset, const std::string& bytes) {
    return write_whole_at(handle, offset, bytes.data(), bytes.size());
}
