#include "posting/message_details.h"

#include <cstdio>

#include "driver/error_reports.h"
#include "driver/host_paths.h"
#include "driver/run_options.h"
#include "platform/dos_console.h"
#include "platform/dos_text.h"
#include "posting/control_record_append.h"
#include "support/futil.h"
#include "users/find_user.h"

std::string CTL_TEXT_FILE;
std::string CTL_MSG_BASE;
std::string FROM;
std::string TO;
std::string ABOUT;
std::string TEMP_ABOUT;
std::string SEC;
std::string NET;

int16_t CTL_READ = 0;
std::string OPTPATH;
std::string OPTLINE;

namespace {

// The first value of the group that is too long for its field: its line of the
// option file (0 when none) and what it is.
int OVERLONG_LINE = 0;
std::string OVERLONG_TEXT;

DOS_TEXT_FILE* OPEN_OPTION_FILE() {
    OPTPATH = ZUPATH + PARMI;
    if (DOS_TEXT_FILE* file = TEXT_OPEN_READ(OPTPATH)) return file;
    OPTPATH = LANPATH + PARMI;
    if (DOS_TEXT_FILE* file = TEXT_OPEN_READ(OPTPATH)) return file;
    PRINT_ERRORS(0, OPTPATH);
    END_RUN(99);
}

void CHECK_LENGTH(const std::string& value, size_t most, const char* what, int line) {
    if (value.size() <= most || OVERLONG_LINE != 0) return;
    OVERLONG_LINE = line;
    OVERLONG_TEXT = std::string(what) + " longer than " + std::to_string(most) +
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

void CLEAR_GROUP() {
    CTL_READ = 0;
    FROM.clear();
    TO.clear();
    ABOUT.clear();
    CTL_TEXT_FILE.clear();
    CTL_MSG_BASE.clear();
    OVERLONG_LINE = 0;
}

// The eighth line: the end mark completes the group, which is posted.
void POST_GROUP(DOS_TEXT_FILE* file) {
    if (OPTLINE[0] != '#') {
        std::printf("MEMOCAST: No # end-of-fields in control file%c\n", 7);
        TEXT_CLOSE(file);
        END_RUN(99);
    }
    if (OVERLONG_LINE != 0) {
        PRINT_ERROR_LINE(OVERLONG_TEXT, OPTPATH);
        TEXT_CLOSE(file);
        END_RUN(99);
    }
    if (GOT_SLASH_U == 0 && GOT_SLASH_N == 0) FIND_USER(0);
    ADD_RECORD_TO_MESSAGE_CTL();
    CLEAR_GROUP();
}

}  // namespace

int CHECK_FOR_CONTROL_FILE() {
    DOS_TEXT_FILE* file = OPEN_OPTION_FILE();
    CLEAR_GROUP();
    char piece[PIECE_BUFFER];
    for (int line = 1; TEXT_GETS(piece, PIECE_BUFFER, file); ++line) {
        OPTLINE = piece;
        ++CTL_READ;
        size_t bar = OPTLINE.find('|');
        if (bar == std::string::npos) {
            std::printf("MEMOCAST: A '|' is Missing from a field in the Control File%c", 7);
            TEXT_CLOSE(file);
            END_RUN(99);
        }
        std::string value = OPTLINE.substr(0, bar);
        switch (CTL_READ) {
            case 1:
                CTL_TEXT_FILE = value;
                CHECK_LENGTH(value, CTL_TEXT_FILE_MAX, "Text file path", line);
                break;
            case 2:
                CTL_MSG_BASE = value;
                FARSTRUPR(CTL_MSG_BASE.data());
                CHECK_LENGTH(value, CTL_MSG_BASE_MAX, "Message base path", line);
                break;
            case 3:
                FROM = value;
                CHECK_LENGTH(value, NAME_FIELD_MAX, "From name", line);
                break;
            case 4:
                TO = value;
                if (GOT_SLASH_U == 0) TOTNAME = TO;
                else TO = TOTNAME;
                CHECK_LENGTH(TO, NAME_FIELD_MAX, "To name", line);
                SPLIT_NAME(TO, FNAME, LNAME);
                break;
            case 5: ABOUT = WITHOUT_REPLY_MARKS(value); break;
            case 6: SEC = value; break;
            case 7: NET = value; break;
            default: POST_GROUP(file); break;
        }
    }
    TEXT_CLOSE(file);
    return 0;
}
