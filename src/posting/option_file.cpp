#include "posting/option_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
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
    std::string_view OPTLINE;  // the line just read, as far as a NUL byte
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
    // The last of them, which the next group is most often like.
    const std::vector<std::string>* last_message = nullptr;
    const std::string* last_text = nullptr;
    const LookupResult* last_lookup = nullptr;  // the one the run holds
    // The groups into each base (by base_identity) that the check passed: each later
    // one there takes the number after them. What the check read of each base, and
    // whether the log can take the run's lines was checked.
    std::map<std::string, uint32_t> passed_into_base;
    CheckedBases checked_bases;
    bool log_checked = false;
    // The groups read for posting that are not posted yet: consecutive groups into
    // one base, posted together under one hold of its lock; the first PENDING_COUNT of
    // PENDING, whose later slots keep their room for the next batch.
    std::vector<QueuedGroup> pending;
    size_t pending_count = 0;
    std::string pending_base;  // their base, by base_identity
    // The last base path read and its base_identity: consecutive groups into a base
    // work it out once.
    std::string last_base;
    std::string last_identity;
    bool base_named = false;
};

// The base_identity of BASE, the group's base path.
const std::string& identity_of(OptionReader& reader, const std::string& base) {
    if (!reader.base_named || base != reader.last_base) {
        reader.last_identity = base_identity(base);
        reader.last_base = base;
        reader.base_named = true;
    }
    return reader.last_identity;
}

// Posts the groups that wait; the run ends at the first that cannot be posted. They
// wait no more however the posting ends, and their room is kept for the next batch.
void post_pending(const RunContext& run, OptionReader& reader) {
    if (reader.pending_count == 0) return;
    struct Posted {
        size_t& count;
        ~Posted() { count = 0; }
    } posted{reader.pending_count};
    const std::vector<MessagePosting> posts =
        post_into_base(run, std::span(reader.pending.data(), reader.pending_count));
    if (reader.posted != nullptr) reader.posted->insert(reader.posted->end(), posts.begin(), posts.end());
}

// Adds the complete group of RUN to those that wait, after posting them first when
// they go into another base or are as many as one hold of a lock takes.
void queue_group(const RunContext& run, OptionReader& reader) {
    const std::string& base = identity_of(reader, run.message.CTL_MSG_BASE);
    if (reader.pending_count != 0 && (reader.pending_base != base || reader.pending_count == batch_messages_max))
        post_pending(run, reader);
    if (reader.pending_count == 0) reader.pending_base = base;
    if (reader.pending_count == reader.pending.size()) {
        reader.pending.reserve(batch_messages_max);
        reader.pending.emplace_back();
    }
    take_group(reader.pending[reader.pending_count++], run);
}

// True when the group's addressee is looked up in the user file: not with /U (the
// caller is looked up instead) nor with /N.
bool looks_up_addressee(const RunOptions& options) {
    return options.GOT_SLASH_U == 0 && options.GOT_SLASH_N == 0;
}

void check_length(OptionReader& reader, std::string_view value, size_t most, const char* what, int line) {
    if (value.size() <= most || reader.value_fault_line != 0) return;
    reader.value_fault_line = line;
    reader.value_fault_text = std::string(what) + " longer than " + std::to_string(most) +
                           " characters in line " + std::to_string(line) + " of";
}

// VALUE as code page 437 under MEMOCAST_TEXT_CHARSET=UTF-8, kept in STORED; one with
// a character that code page 437 lacks refuses the group, as an overlong one does.
std::string_view stored_value(const RunContext& run, OptionReader& reader, std::string_view value, int line,
                              std::string& stored) {
    if (!run.utf8_texts) return value;
    std::string why;
    if (text_in_cp437(std::string(value), stored, why)) return stored;
    if (reader.value_fault_line == 0) {
        reader.value_fault_line = line;
        reader.value_fault_text = why + " in line " + std::to_string(line) + " of";
    }
    return value;
}

// VALUE into FIELD, as an append that keeps the field's room: cheaper than an
// assignment, which must allow for a value inside the field itself.
void put_value(std::string& field, std::string_view value) {
    field.clear();
    field.append(value);
}

// The first and second words of a name, words separated by blanks or tabs.
void split_name(std::string_view name, std::string& first, std::string& second) {
    std::string* words[] = {&first, &second};
    for (std::string* word : words) word->clear();
    size_t at = 0;
    for (std::string* word : words) {
        at = name.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        const size_t end = name.find_first_of(" \t", at);
        put_value(*word, name.substr(at, end - at));
        at = end;
        if (at == std::string_view::npos) break;
    }
}

std::string_view without_reply_marks(std::string_view subject) {
    while (subject.starts_with("Re:") || subject.starts_with("RE:") || subject.starts_with("re:"))
        subject.remove_prefix(std::min<size_t>(4, subject.size()));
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
    if (!reader.OPTLINE.starts_with('#')) {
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
        if (checked == reader.checked_addressees.end()) {
            reader.last_lookup = nullptr;
            FIND_USER(run);
            checked = reader.checked_addressees.emplace(run.caller.TOTNAME, run.lookup).first;
        } else if (&checked->second != reader.last_lookup) {
            run.lookup = checked->second;
        }
        reader.last_lookup = &checked->second;
    }
    const std::vector<std::string>* last = reader.last_message;
    if (!last || (*last)[0] != m.CTL_MSG_BASE || (*last)[1] != m.SEC || (*last)[2] != m.NET) {
        std::vector<std::string> message = {m.CTL_MSG_BASE, m.SEC, m.NET};
        auto checked = reader.checked_messages.find(message);
        if (checked == reader.checked_messages.end()) {
            check_message_can_be_posted(run);
            checked = reader.checked_messages.insert(std::move(message)).first;
        }
        reader.last_message = &*checked;
    }
    if (!reader.last_text || *reader.last_text != m.CTL_TEXT_FILE) {
        auto checked = reader.checked_texts.find(m.CTL_TEXT_FILE);
        if (checked == reader.checked_texts.end()) {
            open_message_source(run);
            checked = reader.checked_texts.insert(m.CTL_TEXT_FILE).first;
        }
        reader.last_text = &*checked;
    }
    // The base, its text file and the log as posting will meet them, after the
    // groups before this one.
    const std::string& base = identity_of(reader, m.CTL_MSG_BASE);
    uint32_t& passed = reader.passed_into_base[base];
    reader.checked_bases.check_takes_message(run, base, passed);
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
void take_line(RunContext& run, OptionReader& reader, std::string_view typed, int line) {
    MessageDetails& m = run.message;
    std::string stored;
    const std::string_view value = reader.CTL_READ < 8 ? stored_value(run, reader, typed, line, stored) : typed;
    switch (reader.CTL_READ) {
        case 1:
            put_value(m.CTL_TEXT_FILE, value);
            check_length(reader, value, ctl_text_file_max, "Text file path", line);
            break;
        case 2:
            put_value(m.CTL_MSG_BASE, value);
            FARSTRUPR(m.CTL_MSG_BASE.data());
            check_length(reader, value, ctl_msg_base_max, "Message base path", line);
            break;
        case 3:
            put_value(m.FROM, value);
            check_length(reader, value, name_field_max, "From name", line);
            break;
        case 4:
            if (run.options.GOT_SLASH_U == 0) put_value(run.caller.TOTNAME, value);
            m.TO = run.caller.TOTNAME;
            check_length(reader, m.TO, name_field_max, "To name", line);
            split_name(m.TO, run.caller.FNAME, run.caller.LNAME);
            break;
        case 5: put_value(m.ABOUT, without_reply_marks(value)); break;
        case 6: put_value(m.SEC, value); break;
        case 7: put_value(m.NET, value); break;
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
        std::string_view read;
        for (int line = 1; text_next_piece(file, piece, piece_buffer, read); ++line) {
            reader.OPTLINE = read.substr(0, read.find('\0'));
            if (++reader.CTL_READ == 1) reader.group_line = line;
            const size_t bar = reader.OPTLINE.find('|');
            if (bar == std::string_view::npos) missing_bar(run, reader);
            take_line(run, reader, reader.OPTLINE.substr(0, bar), line);
        }
    } catch (const RunEnd&) {
        // The groups before the one that ended the run are posted, as they were read.
        post_pending(run, reader);
        throw;
    }
    post_pending(run, reader);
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
    text_append_rest(file.get(), found.text);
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
