/*
 * Takes a lock on one file and holds it for a while, or with --test probes two ranges and lets go
 * of each at once. The function lock parses the words into a LockRequest, opens the file and
 * passes its handle to take_and_hold or test_locks; it owns that handle, so the file stays open
 * until either returns. Results go to standard output as text or, with --json, as one object a
 * line. Failures and bad arguments leave through fail and bad, whose status is handed back
 * unchanged.
 */
#include "memotool/lock_command.h"

#include <cstdint>
#include <cstdio>

#include "host/share_locks.h"
#include "memotool/command_status.h"
#include "memotool/json_text.h"
#include "memotool/lock_wait_notice.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"
#include "platform/dos_handle.h"

namespace {

// One day: 24 * 60 * 60 seconds.
constexpr uint32_t most_hold_seconds = 86400;

// The defaults serve a bare PATH: the range starts at offset 0 with length whole_file, and the
// lock is given back after a sleep of 0 seconds.
struct LockRequest {
    std::string path;
    uint32_t offset = 0;
    uint32_t length = whole_file;
    uint32_t hold_seconds = 0;
    bool test = false;
};

std::string range_text(uint32_t offset, uint32_t length) {
    return "(offset " + std::to_string(offset) + ", length " + std::to_string(length) + ")";
}

// OFFSET:LENGTH, each decimal or 0x hexadecimal; a range of no bytes locks nothing.
bool parse_range(const std::string& text, LockRequest& request) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint32_t offset = 0;
    uint32_t length = 0;
    // Both halves are parsed into locals, so REQUEST keeps its earlier range when either fails.
    // "0x10:4" gives offset 16 and length 4; "16:0" is turned down for its length.
    if (!parse_number(text.substr(0, colon), UINT32_MAX, NumberForm::decimal_or_hex, offset) ||
        !parse_number(text.substr(colon + 1), UINT32_MAX, NumberForm::decimal_or_hex, length) ||
        length == 0)
        return false;
    request.offset = offset;
    request.length = length;
    return true;
}

// DONE with REQUEST filled in, or bad_arguments with the reason printed.
int parse_request(const std::vector<std::string>& words, LockRequest& request) {
    // These record that an option was given, which its value cannot tell: "--hold 0" leaves
    // hold_seconds at its default and must still be refused beside --test.
    bool ranged = false;
    bool held = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Without a following word, --hold and --range miss their own branches and fall to the one
        // for "--", which reports them as incomplete.
        bool has_value = i + 1 < words.size();
        if (word == "--test") {
            request.test = true;
        } else if (word == "--hold" && has_value) {
            // The step past the value keeps it from being taken for the PATH in the next round.
            if (!parse_number(words[++i], most_hold_seconds, NumberForm::decimal, request.hold_seconds))
                return bad("lock: --hold takes whole seconds, at most " + std::to_string(most_hold_seconds));
            held = true;
        } else if (word == "--range" && has_value) {
            if (!parse_range(words[++i], request))
                return bad("lock: --range takes OFFSET:LENGTH with a LENGTH of at least 1");
            ranged = true;
        } else if (word.rfind("--", 0) == 0) {
            return bad("lock: unknown or incomplete option " + word);
        } else if (request.path.empty()) {
            request.path = word;
        } else {
            return bad("lock: one PATH only");
        }
    }
    if (request.path.empty()) return bad("lock: PATH missing");
    // Tested after the loop, so that the order of the options makes no difference.
    if (request.test && (ranged || held)) return bad("lock: --test takes no --hold or --range");
    return done;
}

// One attempt on a range, given back at once when obtained: true when no other
// program holds any of it. False in REFUSED too when the file system has no locks.
bool range_free(int handle, uint32_t offset, uint32_t length, bool& refused) {
    DosLockResult result = dos_lock(handle, offset, length);
    // Only dos_lock_no_retry counts as a refusal; another failure is reported as a range that
    // someone else holds.
    refused = result == dos_lock_no_retry;
    if (result != dos_lock_done) return false;
    dos_unlock(handle, offset, length);
    return true;
}

// One range's state: a line, or with --json an object.
void print_range(const ToolRun& tool, const std::string& path, const char* what, LockedRange range, bool free) {
    if (!tool.json) {
        std::printf("%s %s: %s\n", what, range_text(range.offset, range.length).c_str(),
                    free ? "free" : "held by another program");
        return;
    }
    JsonObject object;
    object.add_text("path", path).add_text("range", what).add_number("offset", range.offset);
    std::printf("%s\n", object.add_number("length", range.length).add_bool("free", free).line().c_str());
}

// A step of a hold with --json: "locked" (after WAITED seconds, for HOLD seconds) or
// "released".
void print_hold_step(const LockRequest& request, const char* step, const char* waited = nullptr) {
    // WAITED is null for "released", which leaves out both waited_seconds and hold_seconds.
    JsonObject object;
    object.add_text("event", step).add_text("path", request.path).add_number("offset", request.offset);
    object.add_number("length", request.length);
    if (waited != nullptr) {
        object.add_json("waited_seconds", waited).add_number("hold_seconds", request.hold_seconds);
    }
    std::printf("%s\n", object.line().c_str());
}

int test_locks(const ToolRun& tool, const std::string& path, int handle) {
    const struct {
        const char* what;
        LockedRange range;
    } ranges[] = {
        {"whole file", base_range},
        {"user file's first region", user_file_region},
    };
    bool any_held = false;
    // range_free gives each range back before the next is tried. A held range does not end the
    // loop, so both states are shown, but a refusal does, since it tells nothing about other
    // holders.
    for (const auto& [what, range] : ranges) {
        bool refused = false;
        bool free = range_free(handle, range.offset, range.length, refused);
        if (refused) return fail("cannot test " + path + ": the file system refuses locks");
        print_range(tool, path, what, range, free);
        any_held = any_held || !free;
    }
    // Left out with --json, where each line of output has to be an object.
    if (any_held && !tool.json)
        std::printf("the holder cannot be named: these locks carry no process id "
                    "(/proc/locks lists them by inode)\n");
    return any_held ? not_done : done;
}

// The posters' lock: one attempt to tell "at once" apart, then their own retries.
int take_and_hold(const ToolRun& tool, const LockRequest& request, int handle) {
    const std::string range = range_text(request.offset, request.length);
    // Read before the first attempt, so that the wait reported covers the retries from their very
    // start.
    uint32_t asked = dos_ticks();
    DosLockResult first = dos_lock(handle, request.offset, request.length);
    if (first == dos_lock_no_retry)
        return fail("not locked: the file system refuses locks on " + request.path);
    // The retries run only when the first attempt failed. The notice points into request.path,
    // which stays alive and unchanged throughout the call.
    if (first != dos_lock_done && !lock_range_quietly(always_lock, handle, request.offset, request.length,
                                                      lock_wait_notice(request.path))) {
        return fail("not locked: another program held " + request.path + " " + range +
                    " through every retry");
    }
    char waited[32];
    // A lock obtained at once is given as exactly 0.0. A very short wait can round to 0.0 too, but
    // the text form still says "after waiting", because it goes by the first attempt's result.
    const double seconds = first == dos_lock_done ? 0.0 : (dos_ticks() - asked) / dos_ticks_per_second;
    // The JSON form takes this text unquoted through add_json, so it has to read as a number, such
    // as 1.5.
    std::snprintf(waited, sizeof waited, "%.1f", seconds);
    if (tool.json) {
        print_hold_step(request, "locked", waited);
    } else {
        if (first == dos_lock_done) std::printf("locked at once: %s %s\n", request.path.c_str(), range.c_str());
        else std::printf("locked after waiting %s s: %s %s\n", waited, request.path.c_str(), range.c_str());
        if (request.hold_seconds > 0) std::printf("holding for %u s\n", request.hold_seconds);
    }
    // Whoever watches the probe (a sysop at a node, a script) sees the lock taken now.
    std::fflush(stdout);
    dos_sleep_seconds(request.hold_seconds);
    // The offset and length are those that were locked, so the unlock names the same range.
    if (!unlock_range_quietly(always_lock, handle, request.offset, request.length))
        return fail("cannot unlock " + request.path + " (it goes with the file's close)");
    if (tool.json) print_hold_step(request, "released");
    else std::printf("released\n");
    return done;
}

int lock(const ToolRun& tool, const std::vector<std::string>& words) {
    LockRequest request;
    int parsed = parse_request(words, request);
    // Bad arguments return here, before the file is opened.
    if (parsed != done) return parsed;
    // Write locks need a handle open for writing, as the posters' own.
    DosHandle file(dos_open(request.path, dos_read_write));
    if (!file.is_open()) return fail(cannot_open(request.path, " for reading and writing"));
    return request.test ? test_locks(tool, request.path, file.get()) : take_and_hold(tool, request, file.get());
}

// One command in two forms: the usage shows both.
const CommandRow<WordsCommand> commands[] = {
    {"", "PATH [--hold SECONDS] [--range OFFSET:LENGTH]", "", lock, "--hold --range --json"},
    {"", "--test PATH", "", lock, "--test --json"},
};

}  // namespace

CommandTable lock_table() { return table_of("lock", commands); }

// Both rows name the same function, so the first also serves --test, which parse_request finds
// among the words.
int run_lock_command(const ToolRun& tool, const std::vector<std::string>& words) {
    return commands[0].run(tool, words);
}
