// Texts in code page 437, the host's character set, and in the character set of the
// sysop's terminal, converted with iconv.
#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The character set that the environment's locale (LC_ALL, LC_CTYPE, LANG) names for
// texts typed and shown, as iconv knows it ("UTF-8", "ANSI_X3.4-1968", ...). The
// process's own locale is left as it is: the programs compare bytes, never letters of
// the locale.
std::string dos_locale_charset();
// True when the first of LC_ALL, LC_CTYPE and LANG that is set names UTF-8, read
// from the names alone (a locale need not be installed to be named).
bool dos_locale_names_utf8();

// The length of the well-formed UTF-8 character at TEXT[AT] (1 to 4 bytes; no overlong
// form, surrogate or code point above U+10FFFF), or 0 when none begins there.
std::size_t dos_utf8_length(const std::string& text, std::size_t at);
// The code point of BYTES when they are one whole UTF-8 character, else -1.
long dos_utf8_code_point(const std::string& bytes);
// True when TEXT is well-formed UTF-8 and holds a byte above 127: a text that is
// UTF-8 rather than code page 437 (whose bytes above 127 rarely form UTF-8).
bool dos_is_utf8_beyond_ascii(const std::string& text);

// A converter between code page 437 and one other character set.
class DosCodePage {
public:
    // A charset that iconv does not know is taken as ASCII.
    explicit DosCodePage(const std::string& charset);
    DosCodePage(const DosCodePage&) = delete;
    DosCodePage& operator=(const DosCodePage&) = delete;
    ~DosCodePage();

    // TEXT, written in the charset, as code page 437 into OUT. False when it cannot
    // be: BAD then holds the first character that code page 437 lacks, or the bytes
    // that are no character of the charset, as they stand in TEXT.
    bool to_cp437(const std::string& text, std::string& out, std::string& bad) const;
    // TEXT as code page 437 into OUT, each character that code page 437 lacks written
    // as iconv transliterates it (Ł as L, ø as o), with the tables of the C.UTF-8
    // locale, taken for this call only. False when a character has no such form or
    // TEXT is no text of the charset.
    bool transliterated_to_cp437(const std::string& text, std::string& out) const;
    // The charset's form of the code page 437 byte B; empty when the charset lacks it.
    const std::string& from_cp437(uint8_t b) const { return shown_[b]; }
    // True when the charset is UTF-8.
    bool utf8() const { return utf8_; }
    // The charset's name, or ASCII's when iconv did not know the one asked for.
    const std::string& charset() const { return charset_; }

private:
    std::string charset_;
    iconv_t to_cp437_;
    bool utf8_;
    std::array<std::string, 256> shown_;
};
