/*
 * Prints the reason when a command refuses, paired with the exit status to return, and parses
 * numbers typed as arguments. fail and bad differ only in that status, so a caller can return
 * their result directly; cannot_open only builds a reason and prints nothing.
 */
#include "memotool/command_status.h"

#include <cstdio>

#include "platform/dos_error.h"

namespace {

void report(const std::string& why) {
    // What was printed before the reason comes first, as it happened.
    std::fflush(stdout);
    std::fprintf(stderr, "memotool: %s\n", why.c_str());
}

}  // namespace

int fail(const std::string& why) {
    report(why);
    return not_done;
}

int bad(const std::string& why) {
    report(why);
    return bad_arguments;
}

std::string cannot_open(const std::string& what, const std::string& otherwise) {
    switch (dos_open_cause()) {
    case DosOpenCause::not_regular_file: return "cannot open " + what + ": not a regular file";
    case DosOpenCause::too_many_open_files: return "cannot open " + what + ": too many files are open";
    case DosOpenCause::too_large: return "cannot open " + what + ": too large";
    case DosOpenCause::other: break;
    }
    // OTHERWISE is joined without a separator, so the caller brings its own punctuation.
    return "cannot open " + what + otherwise;
}

namespace {

// The value of C as a digit in BASE (10 or 16), or -1.
int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parse_number(const std::string& text, uint32_t most, NumberForm form, uint32_t& value) {
    // The length test keeps a bare 0x out of the hexadecimal form; its x then fails as a decimal
    // digit.
    bool hex = form == NumberForm::decimal_or_hex && text.size() > 2 && text[0] == '0' &&
               (text[1] == 'x' || text[1] == 'X');
    size_t start = hex ? 2 : 0;
    if (text.size() == start) return false;
    const int base = hex ? 16 : 10;
    uint64_t n = 0;
    for (size_t i = start; i < text.size(); ++i) {
        int digit = digit_value(text[i], base);
        if (digit < 0) return false;
        n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Tested after each digit, so n is at most MOST before the next multiplication and 64 bits
        // suffice however long the text is. With MOST 255, the text 256 goes 2, 25, 256 and is
        // refused.
        if (n > most) return false;
    }
    value = static_cast<uint32_t>(n);
    return true;
}
