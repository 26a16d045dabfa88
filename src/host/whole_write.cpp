#include "host/whole_write.h"

#include "platform/dos_file.h"

namespace {

// Writes COUNT bytes in transfers of WRITE (the next bytes, their count, how many
// were written before them) until all are written or one moves none.
template <typename Write>
bool write_in_pieces(const void* bytes, size_t count, Write write) {
    const char* next = static_cast<const char*>(bytes);
    for (int64_t done = 0; count > 0;) {
        unsigned chunk = count > 0x7FFF0000u ? 0x7FFF0000u : static_cast<unsigned>(count);
        long written = write(next, chunk, done);
        if (written <= 0) return false;
        next += written;
        done += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool write_whole(int handle, const void* bytes, size_t count) {
    return write_in_pieces(bytes, count, [&](const char* next, unsigned chunk, int64_t) {
        return dos_write(handle, next, chunk);
    });
}

bool write_whole_at(int handle, int64_t offset, const void* bytes, size_t count) {
    return write_in_pieces(bytes, count, [&](const char* next, unsigned chunk, int64_t done) {
        return dos_write_at(handle, offset + done, next, chunk);
    });
}
