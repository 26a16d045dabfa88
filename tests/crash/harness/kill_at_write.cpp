#include "crash/harness/kill_at_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/seam_guard.h"
#include "platform/dos_seams.h"

namespace {

// The child's exit status at its kill point; no operation under test exits with it.
constexpr int KILLED = 125;
// More writes than any operation here makes: a loop past it never ends.
constexpr int MOST_WRITES = 100000;

// Every kill point copies a host tree and removes it again: a file system in memory,
// where the machine has one, spares each of them the disk's journal. An explicit
// TMPDIR stays.
const bool TREES_IN_MEMORY = [] {
    struct stat st;
    const char* shm = "/dev/shm";
    if (std::getenv("TMPDIR") != nullptr || stat(shm, &st) != 0 || !S_ISDIR(st.st_mode) || access(shm, W_OK) != 0)
        return false;
    return setenv("TMPDIR", shm, 0) == 0;
}();

// The kill point of this process; set only in a child, which never returns to the
// test, so the seams need no guard there.
KILL_POINT kill_point;
int writes_made = 0;

long killing_write(int handle, const void* bytes, unsigned count) {
    if (++writes_made == kill_point.write) {
        if (kill_point.kind == KILL::AFTER_HALF_WRITE) DOS_RAW_WRITE(handle, bytes, count / 2);
        _exit(KILLED);
    }
    return DOS_RAW_WRITE(handle, bytes, count);
}

int killing_truncate(int fd, off_t length) {
    if (++writes_made == kill_point.write) {
        if (kill_point.kind == KILL::AFTER_HALF_WRITE) DOS_REAL_SEAMS.ftruncate(fd, length);
        _exit(KILLED);
    }
    return DOS_REAL_SEAMS.ftruncate(fd, length);
}

[[noreturn]] void RUN_CHILD(const KILL_POINT& point, const std::function<void()>& prepare,
                           const std::function<int()>& operation) {
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(KILLED + 1);
    prepare();
    kill_point = point;
    writes_made = 0;
    DOS_SEAM.raw_write = killing_write;
    DOS_SEAM.ftruncate = killing_truncate;
    int code = operation();
    std::fflush(stdout);
    _exit(code);
}

}  // namespace

std::string KILL_POINT::text() const {
    return (kind == KILL::BEFORE_WRITE ? "killed before write " : "killed after half of write ") +
           std::to_string(write);
}

namespace {

pid_t START_KILLED_CHILD(const KILL_POINT& point, const std::function<void()>& prepare,
                         const std::function<int()>& operation) {
    // Output waiting in this process's buffers must not be written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) RUN_CHILD(point, prepare, operation);
    return child;
}

CHILD_END WAIT_FOR_CHILD(pid_t child, const KILL_POINT& point) {
    CHILD_END end;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << point.text() << ": the child did not exit (status " << status << ")";
        return end;
    }
    end.killed = WEXITSTATUS(status) == KILLED;
    end.code = end.killed ? -1 : WEXITSTATUS(status);
    return end;
}

// One kind of kill at the writes from FIRST on, KILL_SLOTS children at a time, until
// a child finishes: the number of writes the operation makes, or -1 after a fault.
int KILL_FROM(const KILLED_OPERATION& killed, KILL kind) {
    for (int first = 1; first <= MOST_WRITES; first += KILL_SLOTS) {
        pid_t children[KILL_SLOTS];
        for (int slot = 0; slot < KILL_SLOTS; ++slot) {
            children[slot] = START_KILLED_CHILD({first + slot, kind}, [&] { killed.prepare(slot); },
                                                [&] { return killed.operation(slot); });
        }
        CHILD_END ends[KILL_SLOTS];
        for (int slot = 0; slot < KILL_SLOTS; ++slot)
            ends[slot] = WAIT_FOR_CHILD(children[slot], {first + slot, kind});
        for (int slot = 0; slot < KILL_SLOTS; ++slot) {
            const KILL_POINT point{first + slot, kind};
            SCOPED_TRACE(point.text());
            killed.check(slot, point, ends[slot].killed);
            // One fault is enough: the rest of the points would only repeat it.
            if (::testing::Test::HasFailure()) return -1;
            if (ends[slot].killed) continue;
            EXPECT_EQ(ends[slot].code, killed.final_code);
            return point.write - 1;
        }
    }
    ADD_FAILURE() << "the operation was still writing at write " << MOST_WRITES;
    return -1;
}

}  // namespace

CHILD_END RUN_KILLED_AT(const KILL_POINT& point, const std::function<int()>& operation) {
    return WAIT_FOR_CHILD(START_KILLED_CHILD(point, [] {}, operation), point);
}

int KILL_AT_EVERY_WRITE(const KILLED_OPERATION& killed) {
    // A kill loses nothing that reached the file system, so the flushes of the
    // operation and of the checks need not wait for the disk.
    SeamGuard seams;
    DOS_SEAM.fsync = [](int) { return 0; };
    const int writes = KILL_FROM(killed, KILL::BEFORE_WRITE);
    if (writes < 0) return writes;
    EXPECT_EQ(KILL_FROM(killed, KILL::AFTER_HALF_WRITE), writes) << "the two kinds of kill counted different writes";
    return writes;
}
