// Posting one message: area and privacy rules, then, under the lock on the whole
// control file, the next number, the text block, the control record and the log line.
#pragma once

#include <cstdint>
#include <string>

#include "posting/message_record.h"

extern std::string MMDDYY;   // posting date, " 4-24-94"
extern std::string HHMMSS;   // posting time, "09:05.37"
extern std::string ZUMAIL;   // the control file of the message base
extern int FH;               // its handle while the message is posted
extern uint8_t MSG_REC[MSG_RECORD_SIZE];  // the record being built

// Area types of the message area directory.
enum AREA_TYPE { AREA_PUBLIC_ONLY = 0, AREA_NETWORK = 1, AREA_READ_ONLY = 2, AREA_PRIVATE_ONLY = 3 };

// Posts the message of the current option-file group; returns only when it is
// posted and ends the run on every failure, leaving the base as it was.
void ADD_RECORD_TO_MESSAGE_CTL();
