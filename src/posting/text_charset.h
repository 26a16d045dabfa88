// The host setting MEMOCAST_TEXT_CHARSET: with UTF-8, option-file fields and text
// files written in UTF-8 (a Linux sysop's) are converted to code page 437 as they are
// posted; without it they are posted as the bytes they are.
#pragma once

#include <string>

// True when the environment's MEMOCAST_TEXT_CHARSET names UTF-8 ("UTF-8" or "UTF8",
// case ignored), false when it is unset or empty; ends the run (99) for any other
// value, which would otherwise post texts unconverted without a word.
bool take_text_charset();
// TEXT as code page 437 into OUT: converted when it is UTF-8 with a character beyond
// ASCII, else (ASCII, or code page 437 already) as it is. False when a character
// lacks in code page 437: WHY then says which, for an error line.
bool text_in_cp437(const std::string& text, std::string& out, std::string& why);
