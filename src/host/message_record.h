// The message base: the 128-byte control record MSG_RECORD of MESSAGE.CTL, the
// names of the control file and of the numbered message text files, and the rule
// that puts a message number's text into a file under a marker digit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_clock.h"

inline constexpr int msg_record_size = 128;
inline constexpr int MSG_DELETED = 0;      // 8-bit deletion mark
inline constexpr int MSG_NUMBER = 1;       // 16-bit unsigned
inline constexpr int MSG_SENDER = 3;       // 31-byte text
inline constexpr int MSG_ADDRESSEE = 34;   // 31-byte text
inline constexpr int MSG_TOPIC = 65;       // 31-byte text
inline constexpr int MSG_DATE = 96;        // 9-byte text " 4-24-94"
inline constexpr int MSG_DEST_NET = 105;   // 16-bit signed
inline constexpr int MSG_TIME = 107;       // 6-byte text "HH:MM"
inline constexpr int MSG_WEEKDAY = 113;    // 8-bit, 1 = Sunday
inline constexpr int MSG_FLAGS = 114;
inline constexpr int MSG_FILLER = 115;
inline constexpr int MSG_DEST_NODE = 116;  // 16-bit signed
inline constexpr int MSG_PERM_PRIV = 118;  // 0 public, 1 private, 2 permanent public
inline constexpr int MSG_RECEIVED = 119;
inline constexpr int MSG_REPLY_NO = 120;   // 3 x 16-bit
inline constexpr int MSG_ORIG_NO = 126;    // 16-bit

inline constexpr int msg_name_size = 31;   // sender, addressee and topic fields
inline constexpr int msg_name_max = 30;
inline constexpr int msg_date_size = 9;
inline constexpr int msg_time_size = 6;

// The addressee prefix of a message to all users: Ctrl-U and "N".
extern const char MSG2_ALL[];
// The highest message number; the next one would wrap to 0.
inline constexpr uint16_t msg_number_max = 65535;

// Copies TEXT (at most WIDTH - 1 bytes) into a field of WIDTH bytes, zero-filled.
void put_text_field(uint8_t* field, int width, const std::string& text);
// True when the zero-terminated text of the field equals TEXT exactly.
bool text_field_equals(const uint8_t* field, int width, const std::string& text);

// The start of a block's marker line in a message text file, Ctrl-X "SOM"; the
// marker digit follows it.
extern const char SOMID[];

// Where a message's text lies: numbers 10k+1 .. 10k+10 go into file k+1 under the
// marker digits 0 .. 9 (the number taken as unsigned, so up to 65535 -> 06554).
struct MessageTextPlace {
    uint16_t file_number;
    char marker_digit;
};
inline MessageTextPlace text_place_of(uint16_t number) {
    uint16_t quotient = number / 10;
    uint16_t remainder = number % 10;
    if (remainder == 0) return {quotient, '9'};
    return {static_cast<uint16_t>(quotient + 1), static_cast<char>('0' + remainder - 1)};
}
// BASE\ZUMSGS\#####.MES for the file number.
std::string message_text_file_name(const std::string& base, uint16_t file_number);
// BASE\MESSAGE.CTL
std::string control_file_name(const std::string& base);
// The base that the path BASE names, as DOS tells paths apart: the same text for
// every spelling of one base (letters' case, '/' or '\\', doubled or trailing
// separators), so that each base keeps one sequence of numbers.
std::string base_identity(const std::string& base);

// The posting date "MM-DD-YY" (month with a leading blank, day with a leading zero,
// years since 1900 modulo 100 with a leading zero) and time "HH:MM.SS".
std::string date_text(const DosDateTime& now);
std::string time_text(const DosDateTime& now);
