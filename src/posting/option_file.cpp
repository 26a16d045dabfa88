#include "posting/option_file.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "host/error_reports.h"
#include "host/message_record.h"
#include "host/text_limits.h"
#include "platform/dos_error.h"
#include "platform/dos_handle.h"
#include "posting/activity_log.h"
#include "posting/control_record_append.h"
#include "posting/message_text.h"
#include "posting/text_charset.h"
#include "run/run_end.h"
#include "support/futil.h"
#include "users/find_user.h"

namespace {

// The reader's place in the option file.
struct OptionReader {
    // Hears the check's verdicts; null when the groups are posted.
    const GroupSink* sink = nullptr;
    bool checking() const { return sink != nullptr; }
    // Takes what each posting wrote, when the caller asks.
    std::vector<MessagePosting>* posted = nullptr;
    std::string OPTPATH;   // where the option file was found
    std::string OPTLINE;   // the line just read
    int16_t CTL_READ = 0;  // lines read of the current group
    int group_line = 0;    // the line that began the current group
    bool refused = false;  // the check has refused the current group already
    // The first value of the group that its field cannot take (too long, or with a
    // character that code page 437 lacks): its line of the option file (0 when none)
    // and what it is.
    int value_fault_line = 0;
    std::string value_fault_text;
    // What the check has found good already: addressees with what their look-up
    // found, messages by their base, privacy and net/node, and text files that can be
    // read. A long option file of like groups then costs the check one look at each.
    std::map<std::string, LookupResult> checked_addressees;
    std::set<std::vector<std::string>> checked_messages;
    std::set<std::string> checked_texts;
    // The groups into each base (by base_identity) that the check passed: each later
    // one there takes the number after them. What the check read of each base, and
    // whether the log can take the run's lines was checked.
    std::map<std::string, uint32_t> passed_into_base;
    CheckedBases checked_bases;
    bool log_checked = false;
    // The groups read for posting that are not posted yet: consecutive groups into
    // one base, posted together under one hold of its lock.
    std::vector<RunContext> pending;
    std::string pending_base;  // their base, by base_identity
};

// Posts the groups that wait; the run ends at the first that cannot be posted. They
// wait no more however the posting ends, and their room is kept for the next batch.
void post_pending(OptionReader& reader) {
    if (reader.pending.empty()) return;
    struct Posted {
        std::vector<RunContext>& groups;
        ~Posted() { groups.clear(); }
    } posted{reader.pending};
    const std::vector<MessagePosting> posts = post_into_base(reader.pending);
    if (reader.posted != nullptr) reader.posted->insert(reader.posted->end(), posts.begin(), posts.end());
}

// Adds the complete group of RUN to those that wait, after posting them first when
// they go into another base or are as many as one hold of a lock takes.
void queue_group(const RunContext& run, OptionReader& reader) {
    std::string base = base_identity(run.message.CTL_MSG_BASE);
    if (!reader.pending.empty() && (reader.pending_base != base || reader.pending.size() == batch_messages_max))
        post_pending(reader);
    if (reader.pending.empty()) reader.pending_base = std::move(base);
    reader.pending.push_back(run);
}

// True when the group's addressee is looked up in the user file: not with /U (the
// caller is looked up instead) nor with /N.
bool looks_up_addressee(const RunOptions& options) {
    return options.GOT_SLASH_U == 0 && options.GOT_SLASH_N == 0;
}

void check_length(OptionReader& reader, const std::string& value, size_t most, const char* what, int line) {
    if (value.size() <= most || reader.value_fault_line != 0) return;
    reader.value_fault_line = line;
    reader.value_fault_text = std::string(what) + " longer than " + std::to_string(most) +
                           " characters in line " + std::to_string(line) + " of";
}

// VALUE as code page 437 under MEMOCAST_TEXT_CHARSET=UTF-8; one with a character
// that code page 437 lacks refuses the group, as an overlong one does.
std::string stored_value(const RunContext& run, OptionReader& reader, const std::string& value, int line) {
    if (!run.utf8_texts) return value;
    std::string stored;
    std::string why;
    if (text_in_cp437(value, stored, why)) return stored;
    if (reader.value_fault_line == 0) {
        reader.value_fault_line = line;
        reader.value_fault_text = why + " in line " + std::to_string(line) + " of";
    }
    return value;
}

// The first and second words of a name, words separated by blanks or tabs.
void split_name(const std::string& name, std::string& first, std::string& second) {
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

std::string without_reply_marks(std::string subject) {
    while (subject.starts_with("Re:") || subject.starts_with("RE:") || subject.starts_with("re:"))
        subject.erase(0, 4);
    return subject.substr(0, about_max);
}

void clear_group(RunContext& run, OptionReader& reader) {
    reader.CTL_READ = 0;
    reader.refused = false;
    reader.value_fault_line = 0;
    MessageDetails& m = run.message;
    for (std::string* field : {&m.FROM, &m.TO, &m.ABOUT, &m.CTL_TEXT_FILE, &m.CTL_MSG_BASE}) field->clear();
}

// The end mark and the field lengths of a complete group.
void check_group_form(const OptionReader& reader) {
    if (reader.OPTLINE[0] != '#') {
        std::printf("MEMOCAST: No # end-of-fields in control file%c\n", 7);
        end_run(99);
    }
    if (reader.value_fault_line != 0) refuse_line(reader.value_fault_text, reader.OPTPATH);
}

// What posting would meet at the complete group before writing, each addressee and
// each like message looked at once; the check's copy of the run then holds what
// posting would, the look-up's totals included.
void check_group(RunContext& run, OptionReader& reader) {
    check_group_form(reader);
    const MessageDetails& m = run.message;
    if (looks_up_addressee(run.options)) {
        auto checked = reader.checked_addressees.find(run.caller.TOTNAME);
        if (checked != reader.checked_addressees.end()) {
            run.lookup = checked->second;
        } else {
            FIND_USER(run);
            reader.checked_addressees.emplace(run.caller.TOTNAME, run.lookup);
        }
    }
    std::vector<std::string> message = {m.CTL_MSG_BASE, m.SEC, m.NET};
    if (reader.checked_messages.count(message) == 0) {
        check_message_can_be_posted(run);
        reader.checked_messages.insert(message);
    }
    if (reader.checked_texts.count(m.CTL_TEXT_FILE) == 0) {
        open_message_source(run);
        reader.checked_texts.insert(m.CTL_TEXT_FILE);
    }
    // The base, its text file and the log as posting will meet them, after the
    // groups before this one.
    uint32_t& passed = reader.passed_into_base[base_identity(m.CTL_MSG_BASE)];
    reader.checked_bases.check_takes_message(run, passed);
    if (!reader.log_checked) check_log_takes_line(run);
    reader.log_checked = true;
    ++passed;
}

// Hands the verdict on the current group to the check's sink.
void tell_verdict(const RunContext& run, OptionReader& reader, int code) {
    reader.refused = code != 0;
    (*reader.sink)(run, GroupVerdict{reader.group_line, reader.CTL_READ, code});
}

// The eighth line: the end mark completes the group, which is checked or posted.
void post_group(RunContext& run, OptionReader& reader) {
    if (!reader.checking()) {
        check_group_form(reader);
        if (looks_up_addressee(run.options)) FIND_USER(run);
        queue_group(run, reader);
    } else if (!reader.refused) {
        int code = 0;
        try {
            check_group(run, reader);
        } catch (const RunEnd& end) {
            code = end.code;
        }
        tell_verdict(run, reader, code);
    }
    clear_group(run, reader);
}

// One line of a group into its field.
void take_line(RunContext& run, OptionReader& reader, const std::string& typed, int line) {
    MessageDetails& m = run.message;
    const std::string value = reader.CTL_READ < 8 ? stored_value(run, reader, typed, line) : typed;
    switch (reader.CTL_READ) {
        case 1:
            m.CTL_TEXT_FILE = value;
            check_length(reader, value, ctl_text_file_max, "Text file path", line);
            break;
        case 2:
            m.CTL_MSG_BASE = value;
            FARSTRUPR(m.CTL_MSG_BASE.data());
            check_length(reader, value, ctl_msg_base_max, "Message base path", line);
            break;
        case 3:
            m.FROM = value;
            check_length(reader, value, name_field_max, "From name", line);
            break;
        case 4:
            m.TO = value;
            if (run.options.GOT_SLASH_U == 0) run.caller.TOTNAME = m.TO;
            else m.TO = run.caller.TOTNAME;
            check_length(reader, m.TO, name_field_max, "To name", line);
            split_name(m.TO, run.caller.FNAME, run.caller.LNAME);
            break;
        case 5: m.ABOUT = without_reply_marks(value); break;
        case 6: m.SEC = value; break;
        case 7: m.NET = value; break;
        default: post_group(run, reader); break;
    }
}

// A line without a bar: posting ends the run there; the check refuses the group and
// passes over its other lines.
void missing_bar(const RunContext& run, OptionReader& reader) {
    if (reader.refused) return;
    std::printf("MEMOCAST: A '|' is Missing from a field in the Control File%c", 7);
    if (!reader.checking()) end_run(99);
    tell_verdict(run, reader, 99);
}

// Reads every line of the option file's text FILE, found at OPTPATH: each complete
// group is checked, its verdict handed to SINK, or posted when SINK is null.
void read_groups(RunContext& run, DosTextFile* file, const std::string& OPTPATH, const GroupSink* sink,
                 std::vector<MessagePosting>* posted = nullptr) {
    OptionReader reader;
    reader.sink = sink;
    reader.posted = posted;
    reader.OPTPATH = OPTPATH;
    clear_group(run, reader);
    char piece[piece_buffer];
    try {
        for (int line = 1; text_gets(piece, piece_buffer, file); ++line) {
            reader.OPTLINE = piece;
            if (++reader.CTL_READ == 1) reader.group_line = line;
            size_t bar = reader.OPTLINE.find('|');
            if (bar == std::string::npos) missing_bar(run, reader);
            take_line(run, reader, reader.OPTLINE.substr(0, bar), line);
        }
    } catch (const RunEnd&) {
        // The groups before the one that ended the run are posted, as they were read.
        post_pending(reader);
        throw;
    }
    post_pending(reader);
    // Posting drops the lines of a group that the file's end cuts short.
    if (reader.checking() && reader.CTL_READ != 0 && !reader.refused) tell_verdict(run, reader, 0);
}

}  // namespace

void stop_at_refusal(const RunContext&, const GroupVerdict& verdict) {
    if (verdict.CODE != 0) end_run(verdict.CODE);
}

void check_option_text(RunContext& run, DosTextFile* file, const std::string& name, const GroupSink& sink) {
    // The check reads groups and looks addressees up as posting does, on a copy, so
    // that the posting that follows starts from the run as it was; only the user pair
    // the check opened is kept, for the postings' look-ups.
    RunContext trial = run;
    read_groups(trial, file, name, &sink);
    run.user_file = trial.user_file;
}

OptionFileText read_option_file(const RunContext& run) {
    OptionFileText found;
    DosTextHandle file;
    for (const std::string* dir : {&run.paths.ZUPATH, &run.paths.LANPATH}) {
        found.path = *dir + run.options.PARMI;
        file.reset(text_open_read(found.path, option_file_most_bytes));
        // A file there that cannot be read is named, not passed over.
        if (file || dos_open_cause() != DosOpenCause::other) break;
    }
    if (!file) refuse_open(0, found.path);
    // The text as the reader gets it, piece by piece: without its CRs, up to a Ctrl-Z.
    char piece[piece_buffer];
    int length = 0;
    while (text_gets(piece, piece_buffer, file.get(), &length)) found.text.append(piece, static_cast<size_t>(length));
    return found;
}

void check_option_file(RunContext& run, const OptionFileText& options_file, const GroupSink& sink) {
    DosTextHandle file(text_open_view(options_file.text));
    check_option_text(run, file.get(), options_file.path, sink);
}

int CHECK_FOR_CONTROL_FILE(RunContext& run, const OptionFileText& options_file,
                           std::vector<MessagePosting>* posted) {
    DosTextHandle file(text_open_view(options_file.text));
    read_groups(run, file.get(), options_file.path, nullptr, posted);
    return 0;
}
