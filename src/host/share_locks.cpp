#include "host/share_locks.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/error_reports.h"
#include "platform/dos_file.h"

const char SHARE_TEST[] = "@@$work$.{x}";

namespace {

constexpr int LOCK_RETRIES = 20;
constexpr uint16_t RETRY_PAUSE_TICKS = 9;

// Names tried in each directory: the work file's own, then numbered ones.
constexpr int WORK_FILE_NAMES = 100;

// The work file goes into the current directory; when that takes none, the
// temporary directory serves as well, and /tmp after a TMPDIR that cannot take it
// either, since locks are a service of the system and a run without the test runs
// without locks. Every one of them may be shared with other users and nodes, so
// the work file is only ever made new: an entry already there (another node's test,
// a stale file, a planted link) is neither followed, emptied nor removed, and the
// next numbered name is tried.
int CREATE_SHARE_TEST(std::string& made) {
    std::vector<std::string> prefixes = {""};
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp) prefixes.push_back(std::string(tmp) + "/");
    prefixes.push_back("/tmp/");
    for (const std::string& prefix : prefixes) {
        const std::string base = prefix + SHARE_TEST;
        for (int n = 0; n < WORK_FILE_NAMES; ++n) {
            made = n == 0 ? base : base + std::to_string(n);
            int handle = DOS_CREATE_NEW(made);
            if (handle >= 0) return handle;
        }
    }
    return -1;
}

// One lock or unlock request, retried while another holder has the range, for as
// long as 20 pauses of 9 ticks took (about 9.9 s), with short pauses between the
// attempts so that a range let go is had at once; NOTICE is told after about a second.
bool RETRY_REQUEST(int16_t DOSSHARE, DOS_LOCK_RESULT (*request)(int, uint32_t, uint32_t), int HANDLE,
                   uint32_t OFFSET, uint32_t LEN, DOS_WAIT_NOTICE NOTICE = {}) {
    if (DOSSHARE == 0) return true;
    DOS_RETRY_PACER pacer(LOCK_RETRIES * RETRY_PAUSE_TICKS, NOTICE);
    for (;;) {
        if (request(HANDLE, OFFSET, LEN) == DOS_LOCK_DONE) return true;
        if (!pacer.WAIT()) return false;
    }
}

}  // namespace

int16_t IS_SHARE_LOADED() {
    int16_t DOSSHARE = 0;
    std::string made;
    int handle = CREATE_SHARE_TEST(made);
    if (handle < 0) return DOSSHARE;
    // A range that another process holds (two nodes starting at once) proves that
    // locks work as surely as a range obtained.
    DOS_LOCK_RESULT result = DOS_LOCK(handle, 0, WHOLE_FILE);
    if (result == DOS_LOCK_DONE) {
        DOSSHARE = 1;
        DOS_UNLOCK(handle, 0, WHOLE_FILE);
    } else if (result == DOS_LOCK_RETRY) {
        DOSSHARE = 1;
    }
    DOS_CLOSE(handle);
    DOS_DELETE(made);
    return DOSSHARE;
}

bool LOCK_RANGE_QUIETLY(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN,
                        DOS_WAIT_NOTICE NOTICE) {
    return RETRY_REQUEST(DOSSHARE, DOS_LOCK, HANDLE, OFFSET, LEN, NOTICE);
}

bool UNLOCK_RANGE_QUIETLY(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN) {
    return RETRY_REQUEST(DOSSHARE, DOS_UNLOCK, HANDLE, OFFSET, LEN);
}

int LOCKFILE(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME,
             void (*TELL)(const char* NAME)) {
    if (LOCK_RANGE_QUIETLY(DOSSHARE, HANDLE, OFFSET, LEN, {TELL, NAME.c_str()})) return 0;
    PRINT_ERRORS(5, NAME);
    return -1;
}

int UNLOCKFILE(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, const std::string& NAME) {
    if (UNLOCK_RANGE_QUIETLY(DOSSHARE, HANDLE, OFFSET, LEN)) return 0;
    PRINT_ERRORS(6, NAME);
    return -1;
}

bool HELD_RANGE::LOCK(int16_t DOSSHARE, int HANDLE, uint32_t OFFSET, uint32_t LEN, std::string NAME,
                      void (*TELL)(const char* NAME)) {
    if (LOCKFILE(DOSSHARE, HANDLE, OFFSET, LEN, NAME, TELL) != 0) return false;
    held_ = true;
    dosshare_ = DOSSHARE;
    handle_ = HANDLE;
    offset_ = OFFSET;
    length_ = LEN;
    name_ = std::move(NAME);
    return true;
}

int HELD_RANGE::RELEASE() {
    held_ = false;
    return UNLOCKFILE(dosshare_, handle_, offset_, length_, name_);
}
