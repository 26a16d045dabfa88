// A read-only, shared mapping of an open file, for a reader that looks through a
// whole file many times under locks it holds: the pages are the system's own, so a
// look copies nothing. The mapping is made only where the file system shows in it
// every write of every process at once (the local ones: ext4, xfs, btrfs, tmpfs); a
// network client (CIFS, NFS) may keep stale pages, and the caller reads instead.
//
// A mapping of a file that another process cuts short raises SIGBUS where the pages
// are gone: map only a file that the programs sharing it never shorten.
#pragma once

#include <sys/types.h>

#include <cstdint>

class DosMapping {
public:
    DosMapping() = default;
    DosMapping(DosMapping&& other) noexcept;
    DosMapping& operator=(DosMapping&& other) noexcept;
    DosMapping(const DosMapping&) = delete;
    DosMapping& operator=(const DosMapping&) = delete;
    ~DosMapping() { release(); }

    // The bytes of the file open on HANDLE, *LENGTH of them: the mapping kept while
    // the handle's file and its length are those it was made for, made afresh when
    // either changed. Null (and nothing mapped) when the file is empty, its file system
    // is not one whose mappings see other processes' writes at once, or it cannot be
    // mapped.
    const uint8_t* view(int handle, int64_t* length);
    // The same for a caller that has just taken the length of the file open on HANDLE
    // (FILE_LENGTH) and lets the mapping go whenever its handle changes: a mapping of
    // that length is kept without another look at the file.
    const uint8_t* view(int handle, int64_t file_length, int64_t* length);
    // The mapping kept, *LENGTH bytes, without a look at the file; null when none.
    const uint8_t* kept(int64_t* length) const {
        *length = length_;
        return static_cast<const uint8_t*>(bytes_);
    }
    // Unmaps; nothing when nothing is mapped.
    void release();

private:
    void* bytes_ = nullptr;
    int64_t length_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
