// Owners of open files: a raw handle closed, and a text file closed, when the owner
// goes away, so that every way out of a step releases what it opened.
#pragma once

#include <memory>
#include <utility>

#include "platform/dos_file.h"
#include "platform/dos_text.h"

class DOS_HANDLE {
public:
    DOS_HANDLE() = default;
    explicit DOS_HANDLE(int handle) : handle_(handle) {}
    DOS_HANDLE(DOS_HANDLE&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    DOS_HANDLE& operator=(DOS_HANDLE&& other) noexcept {
        if (this != &other) {
            CLOSE();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    DOS_HANDLE(const DOS_HANDLE&) = delete;
    DOS_HANDLE& operator=(const DOS_HANDLE&) = delete;
    ~DOS_HANDLE() { CLOSE(); }

    // The handle, -1 when the open failed or the file was closed.
    int get() const { return handle_; }
    bool is_open() const { return handle_ >= 0; }
    void CLOSE() {
        if (handle_ >= 0) DOS_CLOSE(std::exchange(handle_, -1));
    }

private:
    int handle_ = -1;
};

struct DOS_TEXT_CLOSER {
    void operator()(DOS_TEXT_FILE* file) const { TEXT_CLOSE(file); }
};
// A text opened by TEXT_OPEN_READ or TEXT_OPEN_BYTES; null when the open failed.
using DOS_TEXT_HANDLE = std::unique_ptr<DOS_TEXT_FILE, DOS_TEXT_CLOSER>;
