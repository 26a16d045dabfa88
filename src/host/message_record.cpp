/*
 * Turns values into the texts and fixed-width fields of a message base, and base paths into file
 * names. Fields are zero-filled and zero-terminated, and the comparison relies on that ending.
 * Dates and times share one formatter, which writes digits directly and leaves values outside 0 to
 * 99 to snprintf.
 */
#include "host/message_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/ascii_case.h"

const char MSG2_ALL[] = "\x15N";
const char SOMID[] = "\x18SOM";

void put_text_field(uint8_t* field, int width, const std::string& text) {
    std::memset(field, 0, static_cast<size_t>(width));
    // At most width - 1 bytes are copied, so the last byte stays zero: a 31-byte field keeps 30
    // characters of a longer name.
    size_t n = text.size() < static_cast<size_t>(width - 1) ? text.size() : static_cast<size_t>(width - 1);
    std::memcpy(field, text.data(), n);
}

bool text_field_equals(const uint8_t* field, int width, const std::string& text) {
    // Such a text cannot fit with its zero, and the check keeps field[text.size()] inside the
    // field. A name that was cut when stored therefore does not equal its full form.
    if (text.size() >= static_cast<size_t>(width)) return false;
    return std::memcmp(field, text.data(), text.size()) == 0 && field[text.size()] == 0;
}

std::string message_text_file_name(const std::string& base, uint16_t file_number) {
    // The number in five digits, zeros in front: a uint16_t has no more.
    char digits[] = "00000";
    // Fills from the right: 6554 gives "06554", and 0 leaves "00000".
    for (char* digit = digits + 4; file_number != 0; --digit, file_number /= 10)
        *digit = static_cast<char>('0' + file_number % 10);
    std::string name;
    // 17 is 8 for the directory part, 5 digits and 4 for the extension.
    name.reserve(base.size() + 17);
    name += base;
    name += "\\ZUMSGS\\";
    name += digits;
    name += ".MES";
    return name;
}

std::string control_file_name(const std::string& base) { return base + "\\MESSAGE.CTL"; }

std::string base_identity(const std::string& base) {
    std::string identity;
    for (char c : base) {
        const bool separator = c == '\\' || c == '/';
        // A separator right after one already kept is dropped, so "c:/bbs//main/" becomes
        // "C:\BBS\MAIN\" before the trailing one goes.
        if (separator && !identity.empty() && identity.back() == '\\') continue;
        identity += separator ? '\\' : ascii_upper(c);
    }
    // The size check keeps a lone "\" from becoming empty.
    if (identity.size() > 1 && identity.back() == '\\') identity.pop_back();
    return identity;
}

namespace {

// Three fields of 0 to 99 in two digits each, the first with a blank in front where
// it has one digit when FIRST_PAD is ' ', joined by the separators: what
// "%2d%c%02d%c%02d" (or "%02d...") prints for them; the same print for any others.
std::string three_fields(const int (&fields)[3], char first_pad, const char (&separators)[2]) {
    const bool two_digits = std::all_of(std::begin(fields), std::end(fields), [](int f) { return f >= 0 && f < 100; });
    char text[16];
    if (!two_digits) {
        std::snprintf(text, sizeof text, first_pad == ' ' ? "%2d%c%02d%c%02d" : "%02d%c%02d%c%02d", fields[0],
                      separators[0], fields[1], separators[1], fields[2]);
        return text;
    }
    std::string out(8, '0');
    for (int i = 0; i < 3; ++i) {
        // Field i takes positions 3i and 3i + 1, its separator 3i + 2: 4, 24, 94 with '-' gives
        // "04-24-94", and the blank pad below makes it " 4-24-94".
        out[static_cast<size_t>(3 * i)] = static_cast<char>('0' + fields[i] / 10);
        out[static_cast<size_t>(3 * i + 1)] = static_cast<char>('0' + fields[i] % 10);
        if (i < 2) out[static_cast<size_t>(3 * i + 2)] = separators[i];
    }
    if (fields[0] < 10) out[0] = first_pad;
    return out;
}

}  // namespace

std::string date_text(const DosDateTime& now) {
    // The year 2000 gives 100 % 100 = 0, printed as "00".
    return three_fields({now.month % 100, now.day % 100, (now.year - 1900) % 100}, ' ', {'-', '-'});
}

std::string time_text(const DosDateTime& now) {
    return three_fields({now.hour % 100, now.minute % 100, now.second % 100}, '0', {':', '.'});
}
