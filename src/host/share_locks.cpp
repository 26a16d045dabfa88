#include "host/share_locks.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/error_reports.h"
#include "platform/dos_file.h"

const char SHARE_TEST[] = "@@$work$.{x}";

namespace {

// Names tried in each directory: the work file's own, then numbered ones.
constexpr int work_file_names = 100;

// The work file goes into the current directory; when that takes none, the
// temporary directory serves as well, and /tmp after a TMPDIR that cannot take it
// either, since locks are a service of the system and a run without the test runs
// without locks. Every one of them may be shared with other users and nodes, so
// the work file is only ever made new: an entry already there (another node's test,
// a stale file, a planted link) is neither followed, emptied nor removed, and the
// next numbered name is tried.
int create_share_test(std::string& made) {
    std::vector<std::string> prefixes = {""};
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) prefixes.push_back(std::string(tmp) + "/");
    prefixes.push_back("/tmp/");
    for (const std::string& prefix : prefixes) {
        const std::string base = prefix + SHARE_TEST;
        for (int n = 0; n < work_file_names; ++n) {
            made = n == 0 ? base : base + std::to_string(n);
            int handle = dos_create_new(made);
            if (handle >= 0) return handle;
        }
    }
    return -1;
}

// One lock or unlock request, asked again after every refusal for as long as the
// posters' budget (20 pauses of 9 ticks, about 9.9 s); NOTICE is told after about a
// second. A lock waits for another holder to let go (dos_lock_waiting) and has the
// range as soon as it is released; other refusals are asked again after short pauses.
bool retry_request(int16_t DOSSHARE, DosLockResult (*request)(int, uint32_t, uint32_t, DosRetryPacer&),
                   int HANDLE, uint32_t OFFSET, uint32_t LEN, DosWaitNotice notice = {}) {
    if (DOSSHARE == 0) return true;
    DosRetryPacer pacer(poster_lock_budget_ticks, notice);
    for (;;) {
        if (request(HANDLE, OFFSET, LEN, pacer) == dos_lock_done) return true;
        if (!pacer.wait()) return false;
    }
}

DosLockResult unlock_request(int HANDLE, uint32_t OFFSET, uint32_t LEN, DosRetryPacer&) {
    return dos_unlock(HANDLE, OFFSET, LEN);
}

}  // namespace

int16_t IS_SHARE_LOADED() {
    int16_t DOSSHARE = 0;
    std::string made;
    int handle = create_share_test(made);
    if (handle < 0) return DOSSHARE;
    // A range that another process holds (two nodes starting at once) proves that
    // locks work as surely as a range obtained.
    DosLockResult result = dos_lock(handle, share_test_range.offset, share_test_range.length);
    if (result == dos_lock_done) {
        DOSSHARE = 1;
        dos_unlock(handle, share_test_range.offset, share_test_range.length);
    } else if (result == dos_lock_retry) {
        DOSSHARE = 1;
    }
    dos_close(handle);
    dos_delete(made);
    return DOSSHARE;
}

bool lock_range_quietly(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN,
                        DosWaitNotice notice) {
    return retry_request(DOSSHARE, dos_lock_waiting, HANDLE, OFFSET, LEN, notice);
}

bool unlock_range_quietly(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN) {
    return retry_request(DOSSHARE, unlock_request, HANDLE, OFFSET, LEN);
}

int LOCKFILE(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME,
             void (*tell)(const char* NAME)) {
    if (lock_range_quietly(DOSSHARE, HANDLE, OFFSET, LEN, {tell, NAME.c_str()})) return 0;
    PRINT_ERRORS(5, NAME);
    return -1;
}

int UNLOCKFILE(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME) {
    if (unlock_range_quietly(DOSSHARE, HANDLE, OFFSET, LEN)) return 0;
    PRINT_ERRORS(6, NAME);
    return -1;
}

bool HeldRange::lock(int16_t DOSSHARE, int HANDLE, LockedRange range, std::string NAME,
                     void (*tell)(const char* NAME)) {
    if (LOCKFILE(DOSSHARE, HANDLE, range.offset, range.length, NAME, tell) != 0) return false;
    hold(DOSSHARE, HANDLE, range, false);
    name_ = std::move(NAME);
    return true;
}

bool HeldRange::lock_quietly(int16_t DOSSHARE, int HANDLE, LockedRange range, DosWaitNotice notice) {
    if (!lock_range_quietly(DOSSHARE, HANDLE, range.offset, range.length, notice)) return false;
    hold(DOSSHARE, HANDLE, range, true);
    return true;
}

void HeldRange::hold(int16_t DOSSHARE, int HANDLE, LockedRange range, bool quiet) {
    held_ = true;
    quiet_ = quiet;
    dosshare_ = DOSSHARE;
    handle_ = HANDLE;
    range_ = range;
}

int HeldRange::release() {
    held_ = false;
    if (quiet_) return unlock_range_quietly(dosshare_, handle_, range_.offset, range_.length) ? 0 : -1;
    return UNLOCKFILE(dosshare_, handle_, range_.offset, range_.length, name_);
}
