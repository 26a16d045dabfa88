// The values of one posting, from the record's fields to the text block written:
// made by the control record append for each message and handed to the text
// writer and the log.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "host/message_record.h"

struct MessagePosting {
    std::string MMDDYY;   // posting date, " 4-24-94"
    std::string HHMMSS;   // posting time, "09:05.37"
    std::string ZUMAIL;   // the control file of the message base
    uint8_t MSG_REC[msg_record_size] = {};  // the record being built
    std::string TEXTMSG;  // the text file that takes the block
    std::string MSG_SEP;  // the block marker: SOMID and the marker digit
    // What the text file was before the block: absent, or the length it keeps (where
    // the block goes) and the bytes after it that no record held, which the posting
    // cuts off and puts back when it fails.
    bool textmsg_created = false;
    int64_t textmsg_length_before = 0;
    std::string textmsg_cut;
    std::set<char> textmsg_kept_markers;  // the markers of the blocks it keeps
};
