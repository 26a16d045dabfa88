// Standard output set aside: while a capture lives, what the process prints goes into
// a scratch file instead, so that a program can take a step's printed lines and show
// them in its own layout. The owner puts standard output back when it goes. Like the
// console's terminal test, its calls bypass the seam table: they move standard output
// and read a scratch file, never a host file, and a test's failing seams must not
// take the printed lines away.
#pragma once

#include <cstdio>
#include <string>

class DosOutputCapture {
public:
    DosOutputCapture();
    DosOutputCapture(const DosOutputCapture&) = delete;
    DosOutputCapture& operator=(const DosOutputCapture&) = delete;
    ~DosOutputCapture();

    // What was printed since the capture began or since the last TAKE. Where no
    // scratch file could be made, nothing is set aside and this is empty.
    std::string take();

private:
    std::FILE* scratch_ = nullptr;
    int saved_ = -1;  // standard output as it was
    long taken_ = 0;  // the scratch file's bytes given out already
};
