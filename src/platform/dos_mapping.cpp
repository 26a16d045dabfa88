// Read-only shared mappings, through the fstat, fstatfs, mmap and munmap seams.
#include "platform/dos_mapping.h"

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <utility>

#include "platform/dos_seams.h"

namespace {

// The file systems whose shared mappings are the page cache that every process's
// reads and writes go through.
bool shows_writes_at_once(int handle) {
    struct statfs fs;
    if (dos_seam.fstatfs(handle, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The source is left with a null pointer and length 0, so its destructor unmaps nothing and the
// pages have one owner. Its device and inode stay, since they count only beside a non-null
// pointer.
DosMapping::DosMapping(DosMapping&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      device_(other.device_),
      inode_(other.inode_) {}

DosMapping& DosMapping::operator=(DosMapping&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        length_ = std::exchange(other.length_, 0);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

const uint8_t* DosMapping::view(int handle, int64_t* length) {
    *length = 0;
    struct stat st;
    if (dos_seam.fstat(handle, &st) != 0) {
        release();
        return nullptr;
    }
    // Length counts as well as identity: a file grown from 4096 to 4200 bytes is mapped anew,
    // since the old mapping was made for 4096.
    if (bytes_ != nullptr && st.st_dev == device_ && st.st_ino == inode_ && st.st_size == length_) {
        *length = length_;
        return static_cast<const uint8_t*>(bytes_);
    }
    release();
    // mmap refuses a length of zero, so an empty file ends here, with the old mapping already
    // gone.
    if (st.st_size <= 0 || !shows_writes_at_once(handle)) return nullptr;
    void* bytes = dos_seam.mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, handle, 0);
    if (bytes == MAP_FAILED) return nullptr;
    bytes_ = bytes;
    length_ = st.st_size;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    *length = length_;
    return static_cast<const uint8_t*>(bytes_);
}

const uint8_t* DosMapping::view(int handle, int64_t file_length, int64_t* length) {
    // Only the length is compared here, so another file of equal length would get the old bytes
    // unless the caller released first.
    if (bytes_ == nullptr || file_length != length_) return view(handle, length);
    *length = length_;
    return static_cast<const uint8_t*>(bytes_);
}

void DosMapping::release() {
    // munmap needs the length, so it is cleared only afterwards; a second call finds null and
    // unmaps nothing.
    if (bytes_ != nullptr) dos_seam.munmap(std::exchange(bytes_, nullptr), static_cast<size_t>(length_));
    length_ = 0;
}
