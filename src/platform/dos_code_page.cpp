#include "platform/dos_code_page.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// glibc's name of the host's code page.
constexpr const char cp437[] = "IBM437";
constexpr const char ascii[] = "ANSI_X3.4-1968";
const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);

bool names_utf8(const char* name) {
    for (const char* p = name; *p; ++p) {
        if (strncasecmp(p, "UTF-8", 5) == 0 || strncasecmp(p, "UTF8", 4) == 0) return true;
    }
    return false;
}

// One conversion of IN through CD into OUT; false with ERRNO's cause and the place of
// the first byte not converted in STOP.
bool convert(iconv_t cd, const std::string& in, std::string& out, size_t& stop) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in.data());
    size_t left = in.size();
    out.assign(in.size() * 4 + 8, '\0');
    char* to = out.data();
    size_t room = out.size();
    bool done = iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1);
    out.resize(out.size() - room);
    stop = in.size() - left;
    return done;
}

}  // namespace

std::size_t dos_utf8_length(const std::string& text, std::size_t at) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    if (at >= text.size()) return 0;
    const unsigned char lead = b(at);
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((b(at + k) & 0xC0) != 0x80) return 0;
    if ((lead == 0xE0 && b(at + 1) < 0xA0) || (lead == 0xED && b(at + 1) > 0x9F) ||
        (lead == 0xF0 && b(at + 1) < 0x90) || (lead == 0xF4 && b(at + 1) > 0x8F))
        return 0;
    return length;
}

long dos_utf8_code_point(const std::string& bytes) {
    if (bytes.empty() || dos_utf8_length(bytes, 0) != bytes.size()) return -1;
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() == 1) return b(0);
    long point = b(0) & (0x7F >> bytes.size());
    for (size_t i = 1; i < bytes.size(); ++i) point = point << 6 | (b(i) & 0x3F);
    return point;
}

bool dos_is_utf8_beyond_ascii(const std::string& text) {
    bool beyond = false;
    for (size_t at = 0; at < text.size();) {
        const size_t length = dos_utf8_length(text, at);
        if (length == 0) return false;
        beyond = beyond || length > 1;
        at += length;
    }
    return beyond;
}

std::string dos_locale_charset() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        std::string charset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return charset;
    }
    // A locale that is named but not installed on this machine: its name still tells
    // whether the terminal speaks UTF-8.
    return dos_locale_names_utf8() ? "UTF-8" : ascii;
}

bool dos_locale_names_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return names_utf8(value);
    }
    return false;
}

DosCodePage::DosCodePage(const std::string& charset) : charset_(charset) {
    to_cp437_ = iconv_open(cp437, charset_.c_str());
    if (to_cp437_ == no_iconv) {
        charset_ = ascii;
        to_cp437_ = iconv_open(cp437, ascii);
    }
    utf8_ = names_utf8(charset_.c_str());
    iconv_t from_cp437 = iconv_open(charset_.c_str(), cp437);
    if (from_cp437 == no_iconv) return;
    for (unsigned b = 0; b < 256; ++b) {
        size_t stop;
        std::string out;
        if (convert(from_cp437, std::string(1, static_cast<char>(b)), out, stop)) shown_[b] = out;
    }
    iconv_close(from_cp437);
}

DosCodePage::~DosCodePage() {
    if (to_cp437_ != no_iconv) iconv_close(to_cp437_);
}

bool DosCodePage::to_cp437(const std::string& text, std::string& out, std::string& bad) const {
    size_t stop = 0;
    if (to_cp437_ == no_iconv) {
        // No converter at all: ASCII passes as it is, the rest is refused.
        while (stop < text.size() && static_cast<unsigned char>(text[stop]) < 0x80) ++stop;
        if (stop == text.size()) {
            out = text;
            return true;
        }
    } else if (convert(to_cp437_, text, out, stop)) {
        return true;
    }
    const size_t whole = utf8_ ? dos_utf8_length(text, stop) : 0;
    const size_t length = whole != 0 ? whole : 1;
    bad = text.substr(stop, length);
    return false;
}

bool DosCodePage::transliterated_to_cp437(const std::string& text, std::string& out) const {
    iconv_t translit = iconv_open("IBM437//TRANSLIT", charset_.c_str());
    if (translit == no_iconv) return false;
    // iconv takes its transliterations from the thread's locale, which in the "C"
    // locale of the process has none: C.UTF-8's (else the environment's) stands in
    // while it converts.
    locale_t tables = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (tables == static_cast<locale_t>(0)) tables = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    locale_t before = tables != static_cast<locale_t>(0) ? uselocale(tables) : static_cast<locale_t>(0);
    size_t stop;
    bool whole = convert(translit, text, out, stop);
    if (tables != static_cast<locale_t>(0)) {
        uselocale(before);
        freelocale(tables);
    }
    iconv_close(translit);
    // A character without a transliteration comes out as a question mark.
    return whole && std::count(out.begin(), out.end(), '?') == std::count(text.begin(), text.end(), '?');
}
