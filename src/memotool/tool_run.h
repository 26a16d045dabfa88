// What one memotool command runs with, besides its words: the flags that every
// command reads (--raw, --json) and the converters between the host's code page 437
// and the texts that the sysop types and reads.
#pragma once

#include <string>

#include "platform/dos_code_page.h"

struct ToolRun {
    // CHARSET: the terminal's character set (dos_locale_charset, or a test's choice).
    explicit ToolRun(const std::string& charset) : terminal(charset), utf8("UTF-8") {}

    bool raw = false;    // --raw: texts are stored and shown as the bytes they are
    bool json = false;   // --json: results as JSON Lines
    DosCodePage terminal;   // texts typed, read from the sysop's files and shown
    DosCodePage utf8;       // texts in JSON
};

// TYPED, a text from the command line or a sysop's file, as the host stores it into
// STORED: converted to code page 437, or as it is with --raw. False, with the reason
// in WHY, for a character that code page 437 lacks or bytes that are no text of the
// terminal's character set.
bool stored_text(const ToolRun& tool, const std::string& typed, std::string& stored, std::string& why);
// TEXT, a message's text from a sysop's file, as the host stores it: converted from
// UTF-8 when it is UTF-8 with a character beyond ASCII, else (code page 437 already,
// or ASCII) or with --raw as it is. False, with the reason in WHY, for a character
// that code page 437 lacks.
bool stored_message_text(const ToolRun& tool, const std::string& text, std::string& stored, std::string& why);
