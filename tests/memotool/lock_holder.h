// Another program's lock on a file, for the tests of memotool's waits.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

inline constexpr off_t whole_length = 0x7FFFFFFF;

// An open file description of its own that holds an exclusive range (none when
// LENGTH is 0), as another program's would; it lets go when it closes.
class Holder {
public:
    Holder(const std::string& path, off_t start, off_t length) {
        if (length == 0) return;
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_start = start;
        range.l_len = length;
        EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &range), 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { let_go(); }
    void let_go() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};
