#include "host/whole_write.h"

#include "platform/dos_file.h"

bool write_whole(int handle, const void* bytes, size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        unsigned chunk = count > 0x7FFF0000u ? 0x7FFF0000u : static_cast<unsigned>(count);
        long written = dos_write(handle, next, chunk);
        if (written <= 0) return false;
        next += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}
