// Whether a DOS path text still names the file open on a handle, as the record
// manager asks before every operation on its index (another process may have swapped
// a rebuilt index in under that name).
//
// The full look (dos_same_file) turns the text into a host path and stats the file by
// that path. Once it has found the handle's file there a second time, the directory it
// found it in is held (O_PATH) with the name as found, and the handle's device and
// inode are remembered: a look is then one fstatat of that name in that directory. A
// look that fails or finds another file goes back to the full look (and forgets the
// directory), so that a swapped file, or a name now found only in another case, is met
// as the full look meets it.
//
// The directory held is followed wherever it is moved: should it, or one above it, be
// renamed and another directory put in its place while the old one still holds the
// name, the look goes on finding the old file there.
#pragma once

#include <sys/types.h>

#include <string>

class DosNameWatch {
public:
    DosNameWatch() = default;
    DosNameWatch(const DosNameWatch&) = delete;
    DosNameWatch& operator=(const DosNameWatch&) = delete;
    ~DosNameWatch() { release(); }

    // True when DOS_PATH names the file open on HANDLE. The handle's file never
    // changes: a caller that opens another one releases the watch first.
    bool names_file(int handle, const std::string& dos_path);
    // Closes the directory held and forgets the handle.
    void release();

private:
    bool full_look(int handle, const std::string& dos_path);

    int directory_ = -1;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // The full look found the handle's file once: the next one holds its directory.
    bool found_once_ = false;
};
