// What one memotool command runs with, besides its words: the flags that every
// command reads (--raw, --json) and the converters between the host's code page 437
// and the texts that the sysop types and reads.
#pragma once

#include <string>

#include "platform/dos_code_page.h"

struct TOOL_RUN {
    // CHARSET: the terminal's character set (DOS_LOCALE_CHARSET, or a test's choice).
    explicit TOOL_RUN(const std::string& charset) : TERMINAL(charset), UTF8("UTF-8") {}

    bool RAW = false;    // --raw: texts are stored and shown as the bytes they are
    bool JSON = false;   // --json: results as JSON Lines
    DOS_CODE_PAGE TERMINAL;   // texts typed, read from the sysop's files and shown
    DOS_CODE_PAGE UTF8;       // texts in JSON
};

// TYPED, a text from the command line or a sysop's file, as the host stores it into
// STORED: converted to code page 437, or as it is with --raw. False, with the reason
// in WHY, for a character that code page 437 lacks or bytes that are no text of the
// terminal's character set.
bool STORED_TEXT(const TOOL_RUN& tool, const std::string& typed, std::string& stored, std::string& why);
