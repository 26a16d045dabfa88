// Owners of open files: a raw handle closed, and a text file closed, when the owner
// goes away, so that every way out of a step releases what it opened.
#pragma once

#include <memory>
#include <utility>

#include "platform/dos_file.h"
#include "platform/dos_text.h"

class DosHandle {
public:
    DosHandle() = default;
    explicit DosHandle(int handle) : handle_(handle) {}
    DosHandle(DosHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    DosHandle& operator=(DosHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    DosHandle(const DosHandle&) = delete;
    DosHandle& operator=(const DosHandle&) = delete;
    ~DosHandle() { close(); }

    // The handle, -1 when the open failed or the file was closed.
    int get() const { return handle_; }
    bool is_open() const { return handle_ >= 0; }
    void close() {
        if (handle_ >= 0) dos_close(std::exchange(handle_, -1));
    }

private:
    int handle_ = -1;
};

struct DosTextCloser {
    void operator()(DosTextFile* file) const { text_close(file); }
};
// A text opened by text_open_read or text_open_bytes; null when the open failed.
using DosTextHandle = std::unique_ptr<DosTextFile, DosTextCloser>;
