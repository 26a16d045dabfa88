// The host's user records as byte images: the 512-byte USER_RECORD of the user file
// and the 16-byte USER_MSG_RECORD of binary-keyed files. Offsets of the fields that
// the program and the record manager read or write; every other byte is carried
// through unchanged.
#pragma once

#include <cstdint>

inline constexpr int user_record_size = 512;
inline constexpr int USER_DELETED = 0;              // 8-bit: 0 live, non-zero deleted
inline constexpr int USER_NAME = 1;                 // 31 bytes, zero-terminated key
inline constexpr int user_name_size = 31;
inline constexpr int USER_BANNED = 70;              // 8-bit: non-zero blocks a delete
inline constexpr int NF_PRIVEL = 177;               // 32-bit: level character in the low byte
inline constexpr int USER_CALLER_NO = 184;          // 32-bit: second key of the read by hash
inline constexpr int USER_HASH_CODE = 188;          // 32-bit: hash in the low half
inline constexpr int USER_TOTAL_UPLOAD_K = 231;     // 32-bit
inline constexpr int USER_TOTAL_UPLOAD_FILES = 235; // 16-bit
inline constexpr int USER_TOTAL_DNLOAD_K = 237;     // 32-bit
inline constexpr int USER_TOTAL_DNLOAD_FILES = 241; // 16-bit

inline constexpr int user_msg_record_size = 16;
inline constexpr int USER_MSG_DELETED = 0;          // 8-bit
inline constexpr int USER_MSG_PRIOR_READ = 1;       // 16-bit
inline constexpr int USER_MSG_HIGHEST_SCAN = 3;     // 16-bit
inline constexpr int USER_MSG_CALLER_NO = 5;        // 32-bit: the key
inline constexpr int USER_MSG_HASH_CODE = 9;        // 16-bit
inline constexpr int USER_MSG_BANNED = 11;          // 8-bit
inline constexpr int USER_MSG_MARKED = 12;          // 2 x 16-bit
