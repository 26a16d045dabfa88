#include "memotool/options_commands.h"

#include <cstdio>
#include <functional>
#include <map>

#include "host/error_reports.h"
#include "host/message_record.h"
#include "host/text_blocks.h"
#include "host/text_limits.h"
#include "memotool/command_status.h"
#include "memotool/json_text.h"
#include "memotool/lock_wait_notice.h"
#include "memotool/message_fields.h"
#include "memotool/run_flags.h"
#include "memotool/shown_text.h"
#include "platform/dos_handle.h"
#include "platform/dos_output_capture.h"
#include "posting/area_check.h"
#include "posting/control_record_append.h"
#include "posting/host_paths.h"
#include "posting/message_text.h"
#include "posting/option_file.h"
#include "posting/text_charset.h"
#include "run/run_end.h"
#include "support/byte_image.h"

namespace {

// What the command was asked: the option file and the options of the memocast run
// it stands for.
struct OptionsRequest {
    bool preview = false;
    RunOptions options;
    // An option file named by a path of its own, read where it is; empty when the
    // name is found as memocast finds /I's (in ZUPATH, else in the LAN path).
    std::string path;
};

// The flags that stand for memocast's options without a value.
const RunFlag run_flags[] = {
    {"--caller", &RunOptions::GOT_SLASH_U},
    {"--swap", &RunOptions::GOT_SLASH_R},
    {"--no-lookup", &RunOptions::GOT_SLASH_N},
    {"--keep-placeholders", &RunOptions::GOT_SLASH_F},
};

// A name that memocast's /I could not take, since it would append it to a directory:
// a drive, a root or a host path; or one that the sysop means as a path of the
// current directory: with a slash, or beginning with '.'.
bool names_its_own_path(const std::string& name) {
    return name[0] == '\\' || name[0] == '.' || name.find('/') != std::string::npos ||
           (name.size() >= 2 && name[1] == ':');
}

// WORDS: the command, then its arguments.
int parse_request(const std::vector<std::string>& words, OptionsRequest& request) {
    bool named = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (take_run_flag(word, run_flags, request.options)) continue;
        if (word == "--access") {
            if (++i == words.size() || words[i].size() != 1) return bad("--access takes one level character");
            request.options.PARMA = words[i];
            request.options.GOT_SLASH_A = 1;
        } else if (word.starts_with("-") || named || word.empty()) {
            return bad("options " + words[0] + " does not take " + shown_text(word));
        } else if (word.size() > option_file_width) {
            return bad("the option file's name is longer than 79 characters");
        } else {
            named = true;
            if (names_its_own_path(word)) request.path = word;
            else request.options.PARMI = word;
        }
    }
    const RunOptions& o = request.options;
    if (no_lookup_conflicts(o))
        return bad("--no-lookup goes with neither --caller nor --access, as memocast's /N with neither /U nor /A");
    return done;
}

// A message as the preview found it would be stored.
struct MessagePreview {
    MessagePosting post;  // the record (its time that of the preview), text file and marker
    std::string block;     // the block's bytes as the text file would take them
};

// One group's verdict, with what posting printed at its refusal and, for the
// preview, the message.
struct GroupReport {
    GroupVerdict verdict;
    std::string base;
    std::string to;
    std::string refusal;
    std::vector<std::string> warnings;  // what posting would do that the sysop may not expect
    bool previewed = false;
    MessagePreview message;
};

// The messages the preview has numbered so far in each base (by base_identity): a
// later group into the same base, however spelled, takes the number after them.
using NumbersTaken = std::map<std::string, uint32_t>;

// The message of a group that the whole-file check passed, as posting would build it
// now. A base that changed since the check may still refuse it.
void preview_message(const RunContext& group, NumbersTaken& taken, GroupReport& report) {
    try {
        uint32_t number = next_message_number(group) + taken[base_identity(group.message.CTL_MSG_BASE)]++;
        MessagePosting& post = report.message.post;
        build_record_and_check_area(group, post);
        put_u16(post.MSG_REC + MSG_NUMBER, static_cast<uint16_t>(number));
        report.message.block = build_message_block(group, post);
        report.previewed = true;
    } catch (const RunEnd& end) {
        report.verdict.CODE = end.code;
    }
}

// Whether ZUMDIR.BBS leaves the base of a group that the check passed unlisted.
bool base_unlisted(const RunContext& group) {
    try {
        return !area_is_listed(group);
    } catch (const RunEnd&) {
        return false;
    }
}

const char utf8_setting[] = "(set MEMOCAST_TEXT_CHARSET=UTF-8 to convert it to code page 437)";

// What the warnings found of the bases and text files of one look at an option file,
// each looked at once: whether ZUMDIR.BBS leaves a base unlisted, and whether a text
// file is in UTF-8.
struct WarningFindings {
    std::map<std::string, bool> unlisted_bases;
    std::map<std::string, bool> utf8_texts;
};

// What LOOK finds of KEY, looked at once: FOUND keeps it.
bool found_once(std::map<std::string, bool>& found, const std::string& key, const std::function<bool()>& look) {
    auto at = found.find(key);
    if (at == found.end()) at = found.emplace(key, look()).first;
    return at->second;
}

bool is_utf8_text_file(const std::string& name) {
    std::string text;
    return read_whole_file(name, text, message_source_most_bytes) && dos_is_utf8_beyond_ascii(text);
}

// The warnings on a group that the check passed: a base taken as a network area for
// want of a line of ZUMDIR.BBS, and, without MEMOCAST_TEXT_CHARSET=UTF-8, fields and
// a text file in UTF-8, which posting stores as their bytes.
std::vector<std::string> group_warnings(const ToolRun& tool, const RunContext& group, int first_line,
                                        WarningFindings& found) {
    std::vector<std::string> warnings;
    const MessageDetails& m = group.message;
    if (found_once(found.unlisted_bases, m.CTL_MSG_BASE, [&] { return base_unlisted(group); }))
        warnings.push_back("ZUMDIR.BBS does not list " + shown_path(tool, m.CTL_MSG_BASE) +
                           ": memocast takes it as a network area");
    if (group.utf8_texts) return warnings;
    const std::string* fields[] = {&m.CTL_TEXT_FILE, &m.CTL_MSG_BASE, &m.FROM, &m.TO, &m.ABOUT, &m.SEC, &m.NET};
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i)
        if (dos_is_utf8_beyond_ascii(*fields[i]))
            warnings.push_back("line " + std::to_string(first_line + i) +
                               " is UTF-8: memocast stores its bytes as they are " + utf8_setting);
    if (found_once(found.utf8_texts, m.CTL_TEXT_FILE, [&] { return is_utf8_text_file(m.CTL_TEXT_FILE); }))
        warnings.push_back(shown_path(tool, m.CTL_TEXT_FILE) + " is UTF-8: memocast posts its bytes as they are " +
                           utf8_setting);
    return warnings;
}

// The check of an option file named by its own path: memocast's line when it is not there.
void check_named_file(RunContext& run, const std::string& path, const GroupSink& sink) {
    DosTextHandle file(text_open_read(path, option_file_most_bytes));
    if (!file) refuse_open(0, path);
    check_option_text(run, file.get(), path, sink);
}

// What the look at the option file found: the groups' reports, and what memocast
// printed where it would end the run outside any group.
struct Findings {
    std::vector<GroupReport> groups;
    std::string refusal;
};

// memocast's run up to its whole-file check, as MAIN takes it: the host's paths, the
// caller with /U, and each group's verdict. What the steps print is taken aside.
Findings look_at_option_file(const ToolRun& tool, const OptionsRequest& request) {
    Findings found;
    DosOutputCapture printed;
    NumbersTaken taken;
    WarningFindings warned_of;
    const GroupSink sink = [&](const RunContext& group, const GroupVerdict& verdict) {
        GroupReport report;
        report.verdict = verdict;
        report.base = group.message.CTL_MSG_BASE;
        report.to = group.message.TO;
        const bool passed = verdict.CODE == 0 && verdict.lines == 8;
        if (passed) report.warnings = group_warnings(tool, group, verdict.LINE, warned_of);
        if (request.preview && passed) preview_message(group, taken, report);
        report.refusal = printed.take();
        found.groups.push_back(report);
    };
    try {
        RunContext run;
        run.DOSSHARE = always_lock;
        run.lock_wait_tell = tell_lock_wait;
        run.options = request.options;
        take_zupath(run.paths);
        derive_host_paths(run.paths);
        run.utf8_texts = take_text_charset();
        identify_caller(run);
        if (request.path.empty()) check_option_file(run, read_option_file(run), sink);
        else check_named_file(run, request.path, sink);
    } catch (const RunEnd&) {
        found.refusal = printed.take();
    }
    return found;
}


std::string verdict_text(const ToolRun& tool, const GroupReport& report) {
    if (report.verdict.CODE != 0) return shown_refusal(tool, report.refusal);
    if (report.verdict.lines == 8) return "OK";
    return "left out: the file ends after " + std::to_string(report.verdict.lines) + " of its 8 lines";
}

void print_field(const char* label, const std::string& value) { std::printf("    %-11s%s\n", label, value.c_str()); }

// The text of the block as readers will find it, a line of the preview a line.
void print_stored_text(const ToolRun& tool, const std::string& block) {
    std::printf("    text:\n");
    for (const TextBlock& found : text_blocks_of(block))
        for (const std::string& line : shown_lines(tool, found.text)) std::printf("        %s\n", line.c_str());
}

void print_preview(const ToolRun& tool, const GroupReport& report) {
    const MessagePosting& post = report.message.post;
    const uint8_t* r = post.MSG_REC;
    print_field("base:", shown_path(tool, report.base));
    print_field("number:", std::to_string(get_u16(r + MSG_NUMBER)));
    print_field("from:", shown_field(tool, r + MSG_SENDER, msg_name_size));
    print_field("to:", shown_field(tool, r + MSG_ADDRESSEE, msg_name_size));
    print_field("subject:", shown_field(tool, r + MSG_TOPIC, msg_name_size));
    print_field("privacy:", privacy_shown(r[MSG_PERM_PRIV]));
    print_field("net/node:", net_node(r));
    print_field("text file:", shown_path(tool, post.TEXTMSG));
    print_field("marker:", std::string(1, post.MSG_SEP.back()));
    print_stored_text(tool, report.message.block);
}

// The message a group would post, as one JSON object.
std::string preview_json(const ToolRun& tool, const GroupReport& report) {
    const MessagePosting& post = report.message.post;
    const uint8_t* r = post.MSG_REC;
    std::string text;
    for (const TextBlock& found : text_blocks_of(report.message.block)) text += found.text;
    JsonObject object;
    object.add_number("number", get_u16(r + MSG_NUMBER))
        .add_json("from", json_stored_field(tool, r + MSG_SENDER, msg_name_size))
        .add_json("to", json_stored_field(tool, r + MSG_ADDRESSEE, msg_name_size))
        .add_json("subject", json_stored_field(tool, r + MSG_TOPIC, msg_name_size))
        .add_text("privacy", privacy_code(r[MSG_PERM_PRIV]))
        .add_text("net_node", net_node(r))
        .add_json("text_file", json_stored(tool, post.TEXTMSG))
        .add_text("marker", std::string(1, post.MSG_SEP.back()))
        .add_json("text", json_stored(tool, text));
    return object.line();
}

// What posting printed at a refusal, without its line end, as JSON: null for none.
std::string refusal_json(const ToolRun& tool, std::string printed) {
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed.empty() ? "null" : json_stored(tool, printed);
}

// One group: its line with the verdict (and the message of a preview), or with --json
// one object.
void print_group(const ToolRun& tool, const GroupReport& report) {
    if (!tool.json) {
        std::printf("line %d, %s, to %s: %s\n", report.verdict.LINE, shown_path(tool, report.base).c_str(),
                    shown_text(tool, report.to).c_str(), verdict_text(tool, report).c_str());
        for (const std::string& warning : report.warnings) std::printf("warning: %s\n", warning.c_str());
        if (report.previewed) print_preview(tool, report);
        return;
    }
    JsonObject object;
    object.add_number("line", report.verdict.LINE)
        .add_json("base", json_stored(tool, report.base))
        .add_json("to", json_stored(tool, report.to))
        .add_number("code", report.verdict.CODE)
        .add_number("lines", report.verdict.lines)
        .add_json("refusal", refusal_json(tool, report.refusal))
        .add_json("warnings", json_array(report.warnings));
    if (report.previewed) object.add_json("message", preview_json(tool, report));
    std::printf("%s\n", object.line().c_str());
}

// The last line: the summary, or with --json an object with the counts and the summary's
// words; a refusal before the groups, or with --json an object that holds it.
void print_summary(const ToolRun& tool, const Findings& found, size_t refused, const std::string& summary) {
    if (!tool.json) {
        std::printf("%s\n", summary.c_str());
        return;
    }
    JsonObject object;
    object.add_number("groups", static_cast<long long>(found.groups.size()))
        .add_number("refused", static_cast<long long>(refused))
        .add_json("refusal", refusal_json(tool, found.refusal))
        .add_text("summary", summary);
    std::printf("%s\n", object.line().c_str());
}

std::string groups_counted(size_t count) { return std::to_string(count) + (count == 1 ? " group" : " groups"); }

// The summary's words: the groups counted, those refused and those left out.
std::string summary_words(size_t groups, size_t refused, size_t left_out) {
    std::string counted = groups_counted(groups);
    if (refused != 0) counted += ", " + std::to_string(refused) + " refused";
    if (left_out != 0) counted += ", " + std::to_string(left_out) + " left out";
    const char* verdict = refused != 0 || left_out == groups ? "memocast would post none of them"
                          : left_out != 0                    ? "memocast would post the others"
                                                             : "memocast would post every one";
    return counted + ": " + verdict;
}

int report(const ToolRun& tool, const Findings& found) {
    size_t refused = 0;
    size_t left_out = 0;
    for (const GroupReport& report : found.groups) {
        if (report.verdict.CODE != 0) ++refused;
        else if (report.verdict.lines != 8) ++left_out;
        print_group(tool, report);
    }
    if (!found.refusal.empty()) {
        print_summary(tool, found, refused, "before the groups: " + shown_refusal(tool, found.refusal));
        return not_done;
    }
    if (found.groups.empty()) {
        print_summary(tool, found, refused, "no groups: memocast would post nothing");
        return done;
    }
    print_summary(tool, found, refused, summary_words(found.groups.size(), refused, left_out));
    return refused == 0 ? done : not_done;
}

// WORDS: the command, then its arguments.
int look(const ToolRun& tool, const std::vector<std::string>& words, bool preview) {
    OptionsRequest request;
    request.preview = preview;
    int parsed = parse_request(words, request);
    if (parsed != done) return parsed;
    return report(tool, look_at_option_file(tool, request));
}

int check(const ToolRun& tool, const std::vector<std::string>& words) { return look(tool, words, false); }
int preview(const ToolRun& tool, const std::vector<std::string>& words) { return look(tool, words, true); }

// Both commands take the flags of run_flags and --access.
const char options_taken_json[] = "--caller --access --swap --no-lookup --keep-placeholders --json";

const CommandRow<WordsCommand> commands[] = {
    {"check", "[OPTFILE] [--caller [--access C]] [--swap] [--no-lookup]\n                [--keep-placeholders]", "",
     check, options_taken_json},
    {"preview", "[OPTFILE]", " (the same options)", preview, options_taken_json},
};

}  // namespace

CommandTable options_table() {
    return table_of("options", commands, "",
                    "         (OPTFILE as memocast's /I, MEMOCAST.OPT when left out, or a path of its own;\n"
                    "         the flags stand for /U, /A, /R, /N and /F; the host is ZUPATH's)\n");
}

int run_options_command(const ToolRun& tool, const std::vector<std::string>& words) {
    const auto* command = words.empty() ? nullptr : row_named(commands, words[0]);
    if (command == nullptr) return bad("options takes " + commands_listed(options_table(), false));
    return command->run(tool, words);
}
