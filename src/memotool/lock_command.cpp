#include "memotool/lock_command.h"

#include <cstdint>
#include <cstdio>

#include "dram/user_record.h"
#include "host/share_locks.h"
#include "memotool/command_status.h"
#include "memotool/lock_wait_notice.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"
#include "platform/dos_handle.h"

namespace {

constexpr uint32_t MOST_HOLD_SECONDS = 86400;

struct LOCK_REQUEST {
    std::string path;
    uint32_t offset = 0;
    uint32_t length = WHOLE_FILE;
    uint32_t hold_seconds = 0;
    bool test = false;
};

std::string RANGE_TEXT(uint32_t offset, uint32_t length) {
    return "(offset " + std::to_string(offset) + ", length " + std::to_string(length) + ")";
}

// OFFSET:LENGTH, each decimal or 0x hexadecimal; a range of no bytes locks nothing.
bool PARSE_RANGE(const std::string& text, LOCK_REQUEST& request) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!PARSE_NUMBER(text.substr(0, colon), UINT32_MAX, NUMBER_FORM::DECIMAL_OR_HEX, offset) ||
        !PARSE_NUMBER(text.substr(colon + 1), UINT32_MAX, NUMBER_FORM::DECIMAL_OR_HEX, length) ||
        length == 0)
        return false;
    request.offset = offset;
    request.length = length;
    return true;
}

// DONE with REQUEST filled in, or BAD_ARGUMENTS with the reason printed.
int PARSE_REQUEST(const std::vector<std::string>& words, LOCK_REQUEST& request) {
    bool ranged = false;
    bool held = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        bool has_value = i + 1 < words.size();
        if (word == "--test") {
            request.test = true;
        } else if (word == "--hold" && has_value) {
            if (!PARSE_NUMBER(words[++i], MOST_HOLD_SECONDS, NUMBER_FORM::DECIMAL, request.hold_seconds))
                return BAD("lock: --hold takes whole seconds, at most " + std::to_string(MOST_HOLD_SECONDS));
            held = true;
        } else if (word == "--range" && has_value) {
            if (!PARSE_RANGE(words[++i], request))
                return BAD("lock: --range takes OFFSET:LENGTH with a LENGTH of at least 1");
            ranged = true;
        } else if (word.rfind("--", 0) == 0) {
            return BAD("lock: unknown or incomplete option " + word);
        } else if (request.path.empty()) {
            request.path = word;
        } else {
            return BAD("lock: one PATH only");
        }
    }
    if (request.path.empty()) return BAD("lock: PATH missing");
    if (request.test && (ranged || held)) return BAD("lock: --test takes no --hold or --range");
    return DONE;
}

// One attempt on a range, given back at once when obtained: true when no other
// program holds any of it. False in REFUSED too when the file system has no locks.
bool RANGE_FREE(int handle, uint32_t offset, uint32_t length, bool& refused) {
    DOS_LOCK_RESULT result = DOS_LOCK(handle, offset, length);
    refused = result == DOS_LOCK_NO_RETRY;
    if (result != DOS_LOCK_DONE) return false;
    DOS_UNLOCK(handle, offset, length);
    return true;
}

int TEST_LOCKS(const std::string& path, int handle) {
    const struct {
        const char* what;
        uint32_t length;
    } ranges[] = {
        {"whole file", WHOLE_FILE},
        {"user file's first region", USER_RECORD_SIZE},
    };
    bool any_held = false;
    for (const auto& range : ranges) {
        bool refused = false;
        bool free = RANGE_FREE(handle, 0, range.length, refused);
        if (refused) return FAIL("cannot test " + path + ": the file system refuses locks");
        std::printf("%s %s: %s\n", range.what, RANGE_TEXT(0, range.length).c_str(),
                    free ? "free" : "held by another program");
        any_held = any_held || !free;
    }
    if (any_held)
        std::printf("the holder cannot be named: these locks carry no process id "
                    "(/proc/locks lists them by inode)\n");
    return any_held ? NOT_DONE : DONE;
}

// The posters' lock: one attempt to tell "at once" apart, then their own retries.
int TAKE_AND_HOLD(const LOCK_REQUEST& request, int handle) {
    const std::string range = RANGE_TEXT(request.offset, request.length);
    uint32_t asked = DOS_TICKS();
    DOS_LOCK_RESULT first = DOS_LOCK(handle, request.offset, request.length);
    if (first == DOS_LOCK_NO_RETRY)
        return FAIL("not locked: the file system refuses locks on " + request.path);
    if (first == DOS_LOCK_DONE) {
        std::printf("locked at once: %s %s\n", request.path.c_str(), range.c_str());
    } else if (LOCK_RANGE_QUIETLY(ALWAYS_LOCK, handle, request.offset, request.length,
                                  LOCK_WAIT_NOTICE(request.path))) {
        std::printf("locked after waiting %.1f s: %s %s\n", (DOS_TICKS() - asked) / DOS_TICKS_PER_SECOND,
                    request.path.c_str(), range.c_str());
    } else {
        return FAIL("not locked: another program held " + request.path + " " + range +
                    " through every retry");
    }
    if (request.hold_seconds > 0) std::printf("holding for %u s\n", request.hold_seconds);
    // Whoever watches the probe (a sysop at a node, a script) sees the lock taken now.
    std::fflush(stdout);
    DOS_SLEEP_SECONDS(request.hold_seconds);
    if (!UNLOCK_RANGE_QUIETLY(ALWAYS_LOCK, handle, request.offset, request.length))
        return FAIL("cannot unlock " + request.path + " (it goes with the file's close)");
    std::printf("released\n");
    return DONE;
}

}  // namespace

int RUN_LOCK_COMMAND(const TOOL_RUN&, const std::vector<std::string>& words) {
    LOCK_REQUEST request;
    int parsed = PARSE_REQUEST(words, request);
    if (parsed != DONE) return parsed;
    // Write locks need a handle open for writing, as the posters' own.
    DOS_HANDLE file(DOS_OPEN(request.path, DOS_READ_WRITE));
    if (!file.is_open()) return FAIL("cannot open " + request.path + " for reading and writing");
    return request.test ? TEST_LOCKS(request.path, file.get()) : TAKE_AND_HOLD(request, file.get());
}
