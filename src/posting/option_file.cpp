#include "posting/option_file.h"

#include <cstdio>
#include <set>
#include <vector>

#include "host/error_reports.h"
#include "platform/dos_handle.h"
#include "posting/control_record_append.h"
#include "run/run_end.h"
#include "support/futil.h"
#include "users/find_user.h"

namespace {

// What a complete group is for: checked before anything is written, or posted.
enum class GROUP_STEP { CHECK, POST };

// The reader's place in the option file.
struct OPTION_READER {
    GROUP_STEP step = GROUP_STEP::POST;
    std::string OPTPATH;   // where the option file was found
    std::string OPTLINE;   // the line just read
    int16_t CTL_READ = 0;  // lines read of the current group
    // The first value of the group that is too long for its field: its line of the
    // option file (0 when none) and what it is.
    int OVERLONG_LINE = 0;
    std::string OVERLONG_TEXT;
    // What the check has found good already: addressees, and messages by their base,
    // privacy, net/node and text file. A long option file of like groups then costs
    // the check one look at each.
    std::set<std::string> CHECKED_ADDRESSEES;
    std::set<std::vector<std::string>> CHECKED_MESSAGES;
};

// The option file, from ZUPATH else the LAN path; OPTPATH is where it was found.
DOS_TEXT_HANDLE OPEN_OPTION_FILE(const RUN_CONTEXT& run, std::string& OPTPATH) {
    for (const std::string* dir : {&run.paths.ZUPATH, &run.paths.LANPATH}) {
        OPTPATH = *dir + run.options.PARMI;
        if (DOS_TEXT_HANDLE file{TEXT_OPEN_READ(OPTPATH)}) return file;
    }
    PRINT_ERRORS(0, OPTPATH);
    END_RUN(99);
}

void CHECK_LENGTH(OPTION_READER& reader, const std::string& value, size_t most, const char* what, int line) {
    if (value.size() <= most || reader.OVERLONG_LINE != 0) return;
    reader.OVERLONG_LINE = line;
    reader.OVERLONG_TEXT = std::string(what) + " longer than " + std::to_string(most) +
                           " characters in line " + std::to_string(line) + " of";
}

// The first and second words of a name, words separated by blanks or tabs.
void SPLIT_NAME(const std::string& name, std::string& first, std::string& second) {
    std::string words[2];
    size_t at = 0;
    for (std::string& word : words) {
        at = name.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        size_t end = name.find_first_of(" \t", at);
        word = name.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
        if (at == std::string::npos) break;
    }
    first = words[0];
    second = words[1];
}

std::string WITHOUT_REPLY_MARKS(std::string subject) {
    while (subject.starts_with("Re:") || subject.starts_with("RE:") || subject.starts_with("re:"))
        subject.erase(0, 4);
    return subject.substr(0, ABOUT_MAX);
}

void CLEAR_GROUP(RUN_CONTEXT& run, OPTION_READER& reader) {
    reader.CTL_READ = 0;
    reader.OVERLONG_LINE = 0;
    MESSAGE_DETAILS& m = run.message;
    for (std::string* field : {&m.FROM, &m.TO, &m.ABOUT, &m.CTL_TEXT_FILE, &m.CTL_MSG_BASE}) field->clear();
}

// The eighth line: the end mark completes the group, which is checked or posted.
void POST_GROUP(RUN_CONTEXT& run, OPTION_READER& reader) {
    if (reader.OPTLINE[0] != '#') {
        std::printf("MEMOCAST: No # end-of-fields in control file%c\n", 7);
        END_RUN(99);
    }
    if (reader.OVERLONG_LINE != 0) {
        PRINT_ERROR_LINE(reader.OVERLONG_TEXT, reader.OPTPATH);
        END_RUN(99);
    }
    const bool looked_up = run.options.GOT_SLASH_U == 0 && run.options.GOT_SLASH_N == 0;
    if (reader.step == GROUP_STEP::POST) {
        if (looked_up) FIND_USER(run, 0);
        ADD_RECORD_TO_MESSAGE_CTL(run);
    } else {
        const MESSAGE_DETAILS& m = run.message;
        if (looked_up && reader.CHECKED_ADDRESSEES.insert(run.caller.TOTNAME).second) FIND_USER(run, 0);
        if (reader.CHECKED_MESSAGES.insert({m.CTL_MSG_BASE, m.SEC, m.NET, m.CTL_TEXT_FILE}).second)
            CHECK_MESSAGE_CAN_BE_POSTED(run);
    }
    CLEAR_GROUP(run, reader);
}

// One line of a group into its field.
void TAKE_LINE(RUN_CONTEXT& run, OPTION_READER& reader, const std::string& value, int line) {
    MESSAGE_DETAILS& m = run.message;
    switch (reader.CTL_READ) {
        case 1:
            m.CTL_TEXT_FILE = value;
            CHECK_LENGTH(reader, value, CTL_TEXT_FILE_MAX, "Text file path", line);
            break;
        case 2:
            m.CTL_MSG_BASE = value;
            FARSTRUPR(m.CTL_MSG_BASE.data());
            CHECK_LENGTH(reader, value, CTL_MSG_BASE_MAX, "Message base path", line);
            break;
        case 3:
            m.FROM = value;
            CHECK_LENGTH(reader, value, NAME_FIELD_MAX, "From name", line);
            break;
        case 4:
            m.TO = value;
            if (run.options.GOT_SLASH_U == 0) run.caller.TOTNAME = m.TO;
            else m.TO = run.caller.TOTNAME;
            CHECK_LENGTH(reader, m.TO, NAME_FIELD_MAX, "To name", line);
            SPLIT_NAME(m.TO, run.caller.FNAME, run.caller.LNAME);
            break;
        case 5: m.ABOUT = WITHOUT_REPLY_MARKS(value); break;
        case 6: m.SEC = value; break;
        case 7: m.NET = value; break;
        default: POST_GROUP(run, reader); break;
    }
}

// Reads every line of the option file's text FILE, found at OPTPATH, handing each
// complete group to STEP.
void READ_GROUPS(RUN_CONTEXT& run, GROUP_STEP step, DOS_TEXT_FILE* file, const std::string& OPTPATH) {
    OPTION_READER reader;
    reader.step = step;
    reader.OPTPATH = OPTPATH;
    CLEAR_GROUP(run, reader);
    char piece[PIECE_BUFFER];
    for (int line = 1; TEXT_GETS(piece, PIECE_BUFFER, file); ++line) {
        reader.OPTLINE = piece;
        ++reader.CTL_READ;
        size_t bar = reader.OPTLINE.find('|');
        if (bar == std::string::npos) {
            std::printf("MEMOCAST: A '|' is Missing from a field in the Control File%c", 7);
            END_RUN(99);
        }
        TAKE_LINE(run, reader, reader.OPTLINE.substr(0, bar), line);
    }
}

}  // namespace

void CHECK_OPTION_TEXT(RUN_CONTEXT& run, DOS_TEXT_FILE* file, const std::string& name) {
    // The check reads groups and looks addressees up as posting does, on a copy, so
    // that the posting that follows starts from the run as it was; only the user pair
    // the check opened is kept, for the postings' look-ups.
    RUN_CONTEXT trial = run;
    READ_GROUPS(trial, GROUP_STEP::CHECK, file, name);
    run.USER_FILE = trial.USER_FILE;
}

void CHECK_OPTION_FILE(RUN_CONTEXT& run) {
    std::string OPTPATH;
    DOS_TEXT_HANDLE file = OPEN_OPTION_FILE(run, OPTPATH);
    CHECK_OPTION_TEXT(run, file.get(), OPTPATH);
}

int CHECK_FOR_CONTROL_FILE(RUN_CONTEXT& run) {
    std::string OPTPATH;
    DOS_TEXT_HANDLE file = OPEN_OPTION_FILE(run, OPTPATH);
    READ_GROUPS(run, GROUP_STEP::POST, file.get(), OPTPATH);
    return 0;
}
