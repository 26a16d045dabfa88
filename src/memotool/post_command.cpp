#include "memotool/post_command.h"

#include <cstdio>
#include <memory>

#include "host/message_record.h"
#include "host/text_blocks.h"
#include "host/text_limits.h"
#include "memotool/command_status.h"
#include "memotool/json_text.h"
#include "memotool/lock_wait_notice.h"
#include "memotool/run_flags.h"
#include "memotool/shown_text.h"
#include "platform/dos_error.h"
#include "platform/dos_output_capture.h"
#include "posting/host_paths.h"
#include "posting/option_file.h"
#include "run/run_end.h"
#include "support/byte_image.h"
#include "support/futil.h"

namespace {

// What the command was asked, its texts as typed.
struct PostRequest {
    std::string base;
    std::string file = "-";  // the text's file, "-" for standard input
    std::string to;
    std::string from = "SYSOP";
    std::string subject;
    std::string privacy = "PUB";
    std::string net = "000/000";
    RunOptions options;
};

// The flags that stand for memocast's options without a value.
const RunFlag run_flags[] = {
    {"--swap", &RunOptions::GOT_SLASH_R},
    {"--no-lookup", &RunOptions::GOT_SLASH_N},
    {"--keep-placeholders", &RunOptions::GOT_SLASH_F},
};

// The options that take a value, and where it goes.
struct ValueOption {
    const char* word;
    std::string PostRequest::*value;
};
const ValueOption value_options[] = {
    {"--to", &PostRequest::to},           {"--from", &PostRequest::from},
    {"--subject", &PostRequest::subject}, {"--privacy", &PostRequest::privacy},
    {"--net", &PostRequest::net},
};

const ValueOption* value_option(const std::string& word) {
    for (const ValueOption& option : value_options)
        if (word == option.word) return &option;
    return nullptr;
}

int parse_request(const std::vector<std::string>& words, PostRequest& request) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (take_run_flag(word, run_flags, request.options)) continue;
        if (const ValueOption* option = value_option(word)) {
            if (++i == words.size()) return bad(word + " takes a value");
            request.*option->value = words[i];
        } else if (word.starts_with("-") && word != "-") {
            return bad("post does not take " + shown_text(word));
        } else {
            positional.push_back(word);
        }
    }
    if (positional.empty() || positional.size() > 2) return bad("post takes BASE and at most one FILE");
    request.base = positional[0];
    if (positional.size() == 2) request.file = positional[1];
    if (request.to.empty()) return bad("post needs --to NAME");
    FARSTRUPR(request.privacy.data());
    if (request.privacy != "PUB" && request.privacy != "PRI" && request.privacy != "NOK")
        return bad("--privacy takes PUB, PRI or NOK");
    return done;
}

// One value of the option-file group that memocast's reader would take whole: no
// bar, line end, Ctrl-Z or NUL, which would end it early, and no longer than MOST.
int check_field(const char* what, const std::string& value, size_t most) {
    if (value.find_first_of(std::string("|\r\n\x1A\0", 5)) != std::string::npos)
        return bad(std::string(what) + " holds a bar, a line end, a Ctrl-Z or a NUL, which the group cannot hold");
    if (value.size() > most)
        return bad(std::string(what) + " is longer than " + std::to_string(most) + " characters");
    return done;
}

// The group's values as the host stores them, in code page 437, in the order of the
// option file's lines; the name that the log gives the text first.
struct GroupValues {
    std::string lines[7];
};

int stored_values(const ToolRun& tool, const PostRequest& request, GroupValues& values) {
    struct Field {
        const char* what;
        std::string typed;
        size_t most;
    };
    const Field fields[] = {
        {"the text's name", request.file == "-" ? "(standard input)" : request.file, ctl_text_file_max},
        {"BASE", request.base, ctl_msg_base_max},
        {"--from", request.from, name_field_max},
        {"--to", request.to, name_field_max},
        // Longer subjects are cut to 30 by posting; this keeps the line one piece.
        {"--subject", request.subject, ctl_text_file_max},
        {"--privacy", request.privacy, ctl_text_file_max},
        {"--net", request.net, ctl_text_file_max},
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
        std::string why;
        if (!stored_text(tool, fields[i].typed, values.lines[i], why))
            return bad(std::string(fields[i].what) + ": " + why);
        int checked = check_field(fields[i].what, values.lines[i], fields[i].most);
        if (checked != done) return checked;
    }
    return done;
}

// The option file of the one group, as memocast would read it.
OptionFileText group_text(const GroupValues& values) {
    OptionFileText group{"memotool post", ""};
    for (const std::string& line : values.lines) group.text += line + "|\n";
    group.text += "#|\n";
    return group;
}

// The text to post as the host stores it; a status other than done when it cannot be.
int read_message_text(const ToolRun& tool, const std::string& file, std::string& stored) {
    std::string text;
    // Bounded as memocast bounds a text it posts, standard input as well as a file.
    if (file == "-") {
        if (!read_rest(0, text, -1, message_source_most_bytes))
            return fail(dos_open_cause() == DosOpenCause::too_large ? "cannot read standard input: too large"
                                                                   : "cannot read standard input");
    } else if (!read_whole_file(file, text, message_source_most_bytes)) {
        return fail(cannot_open(file));
    }
    std::string why;
    if (!stored_message_text(tool, text, stored, why)) return fail("the text: " + why);
    return done;
}

// memocast's steps for the group: the host's paths, the whole check, the posting.
// Returns what the posting wrote; what the steps print at a refusal is in REFUSAL.
bool post_group(const PostRequest& request, const OptionFileText& group, const std::string& text,
                MessagePosting& posted, std::string& refusal) {
    DosOutputCapture printed;
    try {
        RunContext run;
        run.DOSSHARE = always_lock;
        run.lock_wait_tell = tell_lock_wait;
        run.options = request.options;
        run.message_text = std::make_shared<const std::string>(text);
        take_zupath(run.paths);
        derive_host_paths(run.paths);
        check_option_file(run, group);
        std::vector<MessagePosting> postings;
        CHECK_FOR_CONTROL_FILE(run, group, &postings);
        posted = postings.at(0);
        return true;
    } catch (const RunEnd&) {
        refusal = printed.take();
        return false;
    }
}

void print_posted(const ToolRun& tool, const std::string& base, const MessagePosting& posted) {
    const uint16_t number = get_u16(posted.MSG_REC + MSG_NUMBER);
    if (!tool.json) {
        std::printf("posted %s number %u\n", shown_path(tool, base).c_str(), number);
        return;
    }
    JsonObject object;
    object.add_json("base", json_stored(tool, base))
        .add_number("number", number)
        .add_json("text_file", json_stored(tool, posted.TEXTMSG))
        .add_text("marker", std::string(1, posted.MSG_SEP.back()));
    std::printf("%s\n", object.line().c_str());
}

int post(const ToolRun& tool, const std::vector<std::string>& words) {
    PostRequest request;
    GroupValues values;
    int status = parse_request(words, request);
    if (status == done) status = stored_values(tool, request, values);
    std::string text;
    if (status == done) status = read_message_text(tool, request.file, text);
    if (status != done) return status;
    MessagePosting posted;
    std::string refusal;
    if (!post_group(request, group_text(values), text, posted, refusal)) {
        std::fprintf(stderr, "%s\n", shown_refusal(tool, refusal).c_str());
        return not_done;
    }
    std::string base = values.lines[1];
    FARSTRUPR(base.data());
    print_posted(tool, base, posted);
    return done;
}

const CommandRow<WordsCommand> commands[] = {
    {"",
     "BASE [FILE|-] --to NAME [--from NAME] [--subject TEXT]\n"
     "                [--privacy PUB|PRI|NOK] [--net NNN/NNN] [--no-lookup]\n"
     "                [--keep-placeholders] [--swap]",
     "", post, "--to --from --subject --privacy --net --no-lookup --keep-placeholders --swap --json"},
};

}  // namespace

CommandTable post_table() {
    return table_of("post", commands, "",
                    "         (the text from FILE, or standard input; UTF-8 texts stored in code page 437;\n"
                    "         the flags stand for /N, /F and /R; the host is ZUPATH's)\n");
}

int run_post_command(const ToolRun& tool, const std::vector<std::string>& words) {
    return commands[0].run(tool, words);
}
