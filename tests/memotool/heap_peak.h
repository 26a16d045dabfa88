// The most heap a step holds at once, counted by this test program's own operator
// new and delete (heap_peak.cpp replaces them): a test asks whether a command's
// memory stays bounded whatever the size of the file it reads, a count that no timing
// or resident size blurs.
#pragma once

#include <cstddef>

class HeapPeak {
public:
    // Counts from now: the heap held now is the level the peak is taken above.
    HeapPeak();
    // The most bytes held above that level at any moment since.
    std::size_t bytes() const;

private:
    std::size_t start_;
};
