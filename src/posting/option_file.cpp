#include "posting/option_file.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "host/error_reports.h"
#include "platform/dos_handle.h"
#include "posting/control_record_append.h"
#include "run/run_end.h"
#include "support/futil.h"
#include "users/find_user.h"

namespace {

// The reader's place in the option file.
struct OPTION_READER {
    // Hears the check's verdicts; null when the groups are posted.
    const GROUP_SINK* sink = nullptr;
    bool CHECKING() const { return sink != nullptr; }
    std::string OPTPATH;   // where the option file was found
    std::string OPTLINE;   // the line just read
    int16_t CTL_READ = 0;  // lines read of the current group
    int GROUP_LINE = 0;    // the line that began the current group
    bool REFUSED = false;  // the check has refused the current group already
    // The first value of the group that is too long for its field: its line of the
    // option file (0 when none) and what it is.
    int OVERLONG_LINE = 0;
    std::string OVERLONG_TEXT;
    // What the check has found good already: addressees with what their look-up
    // found, and messages by their base, privacy, net/node and text file. A long
    // option file of like groups then costs the check one look at each.
    std::map<std::string, LOOKUP_RESULT> CHECKED_ADDRESSEES;
    std::set<std::vector<std::string>> CHECKED_MESSAGES;
};

// True when the group's addressee is looked up in the user file: not with /U (the
// caller is looked up instead) nor with /N.
bool LOOKS_UP_ADDRESSEE(const RUN_OPTIONS& options) {
    return options.GOT_SLASH_U == 0 && options.GOT_SLASH_N == 0;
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
    reader.REFUSED = false;
    reader.OVERLONG_LINE = 0;
    MESSAGE_DETAILS& m = run.message;
    for (std::string* field : {&m.FROM, &m.TO, &m.ABOUT, &m.CTL_TEXT_FILE, &m.CTL_MSG_BASE}) field->clear();
}

// The end mark and the field lengths of a complete group.
void CHECK_GROUP_FORM(const OPTION_READER& reader) {
    if (reader.OPTLINE[0] != '#') {
        std::printf("MEMOCAST: No # end-of-fields in control file%c\n", 7);
        END_RUN(99);
    }
    if (reader.OVERLONG_LINE != 0) {
        PRINT_ERROR_LINE(reader.OVERLONG_TEXT, reader.OPTPATH);
        END_RUN(99);
    }
}

// What posting would meet at the complete group before writing, each addressee and
// each like message looked at once; the check's copy of the run then holds what
// posting would, the look-up's totals included.
void CHECK_GROUP(RUN_CONTEXT& run, OPTION_READER& reader) {
    CHECK_GROUP_FORM(reader);
    const MESSAGE_DETAILS& m = run.message;
    if (LOOKS_UP_ADDRESSEE(run.options)) {
        auto checked = reader.CHECKED_ADDRESSEES.find(run.caller.TOTNAME);
        if (checked != reader.CHECKED_ADDRESSEES.end()) {
            run.lookup = checked->second;
        } else {
            FIND_USER(run);
            reader.CHECKED_ADDRESSEES.emplace(run.caller.TOTNAME, run.lookup);
        }
    }
    std::vector<std::string> message = {m.CTL_MSG_BASE, m.SEC, m.NET, m.CTL_TEXT_FILE};
    if (reader.CHECKED_MESSAGES.count(message) != 0) return;
    CHECK_MESSAGE_CAN_BE_POSTED(run);
    reader.CHECKED_MESSAGES.insert(message);
}

// Hands the verdict on the current group to the check's sink.
void TELL_VERDICT(const RUN_CONTEXT& run, OPTION_READER& reader, int code) {
    reader.REFUSED = code != 0;
    (*reader.sink)(run, GROUP_VERDICT{reader.GROUP_LINE, reader.CTL_READ, code});
}

// The eighth line: the end mark completes the group, which is checked or posted.
void POST_GROUP(RUN_CONTEXT& run, OPTION_READER& reader) {
    if (!reader.CHECKING()) {
        CHECK_GROUP_FORM(reader);
        if (LOOKS_UP_ADDRESSEE(run.options)) FIND_USER(run);
        ADD_RECORD_TO_MESSAGE_CTL(run);
    } else if (!reader.REFUSED) {
        int code = 0;
        try {
            CHECK_GROUP(run, reader);
        } catch (const RUN_END& end) {
            code = end.code;
        }
        TELL_VERDICT(run, reader, code);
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

// A line without a bar: posting ends the run there; the check refuses the group and
// passes over its other lines.
void MISSING_BAR(const RUN_CONTEXT& run, OPTION_READER& reader) {
    if (reader.REFUSED) return;
    std::printf("MEMOCAST: A '|' is Missing from a field in the Control File%c", 7);
    if (!reader.CHECKING()) END_RUN(99);
    TELL_VERDICT(run, reader, 99);
}

// Reads every line of the option file's text FILE, found at OPTPATH: each complete
// group is checked, its verdict handed to SINK, or posted when SINK is null.
void READ_GROUPS(RUN_CONTEXT& run, DOS_TEXT_FILE* file, const std::string& OPTPATH, const GROUP_SINK* sink) {
    OPTION_READER reader;
    reader.sink = sink;
    reader.OPTPATH = OPTPATH;
    CLEAR_GROUP(run, reader);
    char piece[PIECE_BUFFER];
    for (int line = 1; TEXT_GETS(piece, PIECE_BUFFER, file); ++line) {
        reader.OPTLINE = piece;
        if (++reader.CTL_READ == 1) reader.GROUP_LINE = line;
        size_t bar = reader.OPTLINE.find('|');
        if (bar == std::string::npos) MISSING_BAR(run, reader);
        TAKE_LINE(run, reader, reader.OPTLINE.substr(0, bar), line);
    }
    // Posting drops the lines of a group that the file's end cuts short.
    if (reader.CHECKING() && reader.CTL_READ != 0 && !reader.REFUSED) TELL_VERDICT(run, reader, 0);
}

}  // namespace

void STOP_AT_REFUSAL(const RUN_CONTEXT&, const GROUP_VERDICT& verdict) {
    if (verdict.CODE != 0) END_RUN(verdict.CODE);
}

void CHECK_OPTION_TEXT(RUN_CONTEXT& run, DOS_TEXT_FILE* file, const std::string& name, const GROUP_SINK& sink) {
    // The check reads groups and looks addressees up as posting does, on a copy, so
    // that the posting that follows starts from the run as it was; only the user pair
    // the check opened is kept, for the postings' look-ups.
    RUN_CONTEXT trial = run;
    READ_GROUPS(trial, file, name, &sink);
    run.USER_FILE = trial.USER_FILE;
}

OPTION_FILE_TEXT READ_OPTION_FILE(const RUN_CONTEXT& run) {
    OPTION_FILE_TEXT found;
    DOS_TEXT_HANDLE file;
    for (const std::string* dir : {&run.paths.ZUPATH, &run.paths.LANPATH}) {
        found.PATH = *dir + run.options.PARMI;
        file.reset(TEXT_OPEN_READ(found.PATH));
        if (file) break;
    }
    if (!file) {
        PRINT_ERRORS(0, found.PATH);
        END_RUN(99);
    }
    // The text as the reader gets it, piece by piece: without its CRs, up to a Ctrl-Z.
    char piece[PIECE_BUFFER];
    int length = 0;
    while (TEXT_GETS(piece, PIECE_BUFFER, file.get(), &length)) found.TEXT.append(piece, static_cast<size_t>(length));
    return found;
}

void CHECK_OPTION_FILE(RUN_CONTEXT& run, const OPTION_FILE_TEXT& options_file, const GROUP_SINK& sink) {
    DOS_TEXT_HANDLE file(TEXT_OPEN_BYTES(options_file.TEXT));
    CHECK_OPTION_TEXT(run, file.get(), options_file.PATH, sink);
}

int CHECK_FOR_CONTROL_FILE(RUN_CONTEXT& run, const OPTION_FILE_TEXT& options_file) {
    DOS_TEXT_HANDLE file(TEXT_OPEN_BYTES(options_file.TEXT));
    READ_GROUPS(run, file.get(), options_file.PATH, nullptr);
    return 0;
}
