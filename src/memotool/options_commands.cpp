#include "memotool/options_commands.h"

#include <cstdio>
#include <map>

#include "host/error_reports.h"
#include "host/message_record.h"
#include "host/text_blocks.h"
#include "memotool/command_status.h"
#include "memotool/lock_wait_notice.h"
#include "memotool/message_fields.h"
#include "memotool/shown_text.h"
#include "platform/dos_handle.h"
#include "platform/dos_output_capture.h"
#include "posting/control_record_append.h"
#include "posting/host_paths.h"
#include "posting/message_text.h"
#include "posting/option_file.h"
#include "run/run_end.h"
#include "support/byte_image.h"

namespace {

// What the command was asked: the option file and the options of the memocast run
// it stands for.
struct OPTIONS_REQUEST {
    bool preview = false;
    RUN_OPTIONS options;
    // An option file named by a path of its own, read where it is; empty when the
    // name is found as memocast finds /I's (in ZUPATH, else in the LAN path).
    std::string path;
};

// The flags that stand for memocast's options without a value.
struct RUN_FLAG {
    const char* word;
    int16_t RUN_OPTIONS::*option;
};
const RUN_FLAG RUN_FLAGS[] = {
    {"--caller", &RUN_OPTIONS::GOT_SLASH_U},
    {"--swap", &RUN_OPTIONS::GOT_SLASH_R},
    {"--no-lookup", &RUN_OPTIONS::GOT_SLASH_N},
    {"--keep-placeholders", &RUN_OPTIONS::GOT_SLASH_F},
};

// A name that memocast's /I could not take, since it would append it to a directory:
// a drive, a root or a host path.
bool NAMES_ITS_OWN_PATH(const std::string& name) {
    return name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
}

bool TAKE_FLAG(const std::string& word, RUN_OPTIONS& options) {
    for (const RUN_FLAG& flag : RUN_FLAGS) {
        if (word != flag.word) continue;
        options.*flag.option = 1;
        return true;
    }
    return false;
}

int PARSE_REQUEST(const std::vector<std::string>& words, OPTIONS_REQUEST& request) {
    if (words.empty() || (words[0] != "check" && words[0] != "preview"))
        return BAD("options takes check or preview");
    request.preview = words[0] == "preview";
    bool named = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (TAKE_FLAG(word, request.options)) continue;
        if (word == "--access") {
            if (++i == words.size() || words[i].size() != 1) return BAD("--access takes one level character");
            request.options.PARMA = words[i];
            request.options.GOT_SLASH_A = 1;
        } else if (word.starts_with("-") || named || word.empty()) {
            return BAD("options " + words[0] + " does not take " + SHOWN_TEXT(word));
        } else if (word.size() > OPTION_FILE_WIDTH) {
            return BAD("the option file's name is longer than 79 characters");
        } else {
            named = true;
            if (NAMES_ITS_OWN_PATH(word)) request.path = word;
            else request.options.PARMI = word;
        }
    }
    const RUN_OPTIONS& o = request.options;
    if (NO_LOOKUP_CONFLICTS(o))
        return BAD("--no-lookup goes with neither --caller nor --access, as memocast's /N with neither /U nor /A");
    return DONE;
}

// A message as the preview found it would be stored.
struct MESSAGE_PREVIEW {
    MESSAGE_POSTING post;  // the record (its time that of the preview), text file and marker
    std::string block;     // the block's bytes as the text file would take them
};

// One group's verdict, with what posting printed at its refusal and, for the
// preview, the message.
struct GROUP_REPORT {
    GROUP_VERDICT verdict;
    std::string base;
    std::string to;
    std::string refusal;
    // Refused only when posting reads its base (a damaged control file, a full base):
    // memocast posts the groups before this one, then stops here.
    bool refused_at_posting = false;
    bool previewed = false;
    MESSAGE_PREVIEW message;
};

// The messages the preview has numbered so far in each base: a later group into the
// same base takes the number after them.
using NUMBERS_TAKEN = std::map<std::string, uint32_t>;

// The base of a group that the whole-file check passed, read as posting reads it
// (posting refuses a damaged or full base only then), and with PREVIEW the message
// as posting would build it now.
void LOOK_AT_BASE(const RUN_CONTEXT& group, bool preview, NUMBERS_TAKEN& taken, GROUP_REPORT& report) {
    try {
        uint32_t number = NEXT_MESSAGE_NUMBER(group) + taken[group.message.CTL_MSG_BASE];
        if (number > MSG_NUMBER_MAX) {
            report.verdict.CODE = 99;
            report.refused_at_posting = true;
            std::printf("(the base would be full: the earlier groups take its last numbers)\n");
            return;
        }
        ++taken[group.message.CTL_MSG_BASE];
        if (!preview) return;
        MESSAGE_POSTING& post = report.message.post;
        BUILD_RECORD_AND_CHECK_AREA(group, post);
        PUT_U16(post.MSG_REC + MSG_NUMBER, static_cast<uint16_t>(number));
        report.message.block = BUILD_MESSAGE_BLOCK(group, post);
        report.previewed = true;
    } catch (const RUN_END& end) {
        report.verdict.CODE = end.code;
        report.refused_at_posting = true;
    }
}

// The check of an option file named by its own path: memocast's line when it is not there.
void CHECK_NAMED_FILE(RUN_CONTEXT& run, const std::string& path, const GROUP_SINK& sink) {
    DOS_TEXT_HANDLE file(TEXT_OPEN_READ(path));
    if (!file) {
        PRINT_ERRORS(0, path);
        END_RUN(99);
    }
    CHECK_OPTION_TEXT(run, file.get(), path, sink);
}

// What the look at the option file found: the groups' reports, and what memocast
// printed where it would end the run outside any group.
struct FINDINGS {
    std::vector<GROUP_REPORT> groups;
    std::string refusal;
};

// memocast's run up to its whole-file check, as MAIN takes it: the host's paths, the
// caller with /U, and each group's verdict. What the steps print is taken aside.
FINDINGS LOOK_AT_OPTION_FILE(const OPTIONS_REQUEST& request) {
    FINDINGS found;
    DOS_OUTPUT_CAPTURE printed;
    NUMBERS_TAKEN taken;
    const GROUP_SINK sink = [&](const RUN_CONTEXT& group, const GROUP_VERDICT& verdict) {
        GROUP_REPORT report;
        report.verdict = verdict;
        report.base = group.message.CTL_MSG_BASE;
        report.to = group.message.TO;
        if (verdict.CODE == 0 && verdict.LINES == 8) LOOK_AT_BASE(group, request.preview, taken, report);
        report.refusal = printed.TAKE();
        found.groups.push_back(report);
    };
    try {
        RUN_CONTEXT run;
        run.DOSSHARE = ALWAYS_LOCK;
        run.LOCK_WAIT_TELL = TELL_LOCK_WAIT;
        run.options = request.options;
        TAKE_ZUPATH(run.paths);
        DERIVE_HOST_PATHS(run.paths);
        IDENTIFY_CALLER(run);
        if (request.path.empty()) CHECK_OPTION_FILE(run, READ_OPTION_FILE(run), sink);
        else CHECK_NAMED_FILE(run, request.path, sink);
    } catch (const RUN_END&) {
        found.refusal = printed.TAKE();
    }
    return found;
}


// What posting printed, one line end dropped: the line as memocast would print it.
std::string SHOWN_REFUSAL(const TOOL_RUN& tool, std::string printed) {
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return SHOWN_PATH(tool, printed);
}

std::string VERDICT_TEXT(const TOOL_RUN& tool, const GROUP_REPORT& report) {
    if (report.verdict.CODE != 0) return SHOWN_REFUSAL(tool, report.refusal);
    if (report.verdict.LINES == 8) return "OK";
    return "left out: the file ends after " + std::to_string(report.verdict.LINES) + " of its 8 lines";
}

void PRINT_FIELD(const char* label, const std::string& value) { std::printf("    %-11s%s\n", label, value.c_str()); }

// The text of the block as readers will find it, a line of the preview a line.
void PRINT_STORED_TEXT(const TOOL_RUN& tool, const std::string& block) {
    std::printf("    text:\n");
    for (const TEXT_BLOCK& found : TEXT_BLOCKS_OF(block))
        for (const std::string& line : SHOWN_LINES(tool, found.text)) std::printf("        %s\n", line.c_str());
}

void PRINT_PREVIEW(const TOOL_RUN& tool, const GROUP_REPORT& report) {
    const MESSAGE_POSTING& post = report.message.post;
    const uint8_t* r = post.MSG_REC;
    PRINT_FIELD("base:", SHOWN_PATH(tool, report.base));
    PRINT_FIELD("number:", std::to_string(GET_U16(r + MSG_NUMBER)));
    PRINT_FIELD("from:", SHOWN_FIELD(tool, r + MSG_SENDER, MSG_NAME_SIZE));
    PRINT_FIELD("to:", SHOWN_FIELD(tool, r + MSG_ADDRESSEE, MSG_NAME_SIZE));
    PRINT_FIELD("subject:", SHOWN_FIELD(tool, r + MSG_TOPIC, MSG_NAME_SIZE));
    PRINT_FIELD("privacy:", PRIVACY_SHOWN(r[MSG_PERM_PRIV]));
    PRINT_FIELD("net/node:", NET_NODE(r));
    PRINT_FIELD("text file:", SHOWN_PATH(tool, post.TEXTMSG));
    PRINT_FIELD("marker:", std::string(1, post.MSG_SEP.back()));
    PRINT_STORED_TEXT(tool, report.message.block);
}

std::string GROUPS_COUNTED(size_t count) { return std::to_string(count) + (count == 1 ? " group" : " groups"); }

int REPORT(const TOOL_RUN& tool, const FINDINGS& found) {
    size_t refused = 0;
    const GROUP_REPORT* stop = nullptr;  // the first group refused only when posting
    for (const GROUP_REPORT& report : found.groups) {
        if (report.verdict.CODE != 0 && !report.refused_at_posting) ++refused;
        if (report.refused_at_posting && stop == nullptr) stop = &report;
        std::printf("line %d, %s, to %s: %s\n", report.verdict.LINE, SHOWN_PATH(tool, report.base).c_str(),
                    SHOWN_TEXT(tool, report.to).c_str(), VERDICT_TEXT(tool, report).c_str());
        if (report.previewed) PRINT_PREVIEW(tool, report);
    }
    if (!found.refusal.empty()) {
        std::printf("before the groups: %s\n", SHOWN_REFUSAL(tool, found.refusal).c_str());
        return NOT_DONE;
    }
    if (found.groups.empty()) {
        std::printf("no groups: memocast would post nothing\n");
        return DONE;
    }
    if (refused == 0 && stop == nullptr) {
        std::printf("%s: memocast would post every one\n", GROUPS_COUNTED(found.groups.size()).c_str());
        return DONE;
    }
    if (refused == 0) {
        std::printf("%s: memocast would post the groups before line %d, then stop there\n",
                    GROUPS_COUNTED(found.groups.size()).c_str(), stop->verdict.LINE);
        return NOT_DONE;
    }
    std::printf("%s, %zu refused: memocast would post none of them\n", GROUPS_COUNTED(found.groups.size()).c_str(),
                refused);
    return NOT_DONE;
}

}  // namespace

int RUN_OPTIONS_COMMAND(const TOOL_RUN& tool, const std::vector<std::string>& words) {
    OPTIONS_REQUEST request;
    int parsed = PARSE_REQUEST(words, request);
    if (parsed != DONE) return parsed;
    return REPORT(tool, LOOK_AT_OPTION_FILE(request));
}
