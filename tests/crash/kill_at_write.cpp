#include "crash/kill_at_write.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dos_seams.h"

namespace {

// The child's exit status at its kill point; no operation under test exits with it.
constexpr int KILLED = 125;
// More writes than any operation here makes: a loop past it never ends.
constexpr int MOST_WRITES = 100000;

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

[[noreturn]] void RUN_CHILD(const KILL_POINT& point, const std::function<int()>& operation) {
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(KILLED + 1);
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

CHILD_END RUN_KILLED_AT(const KILL_POINT& point, const std::function<int()>& operation) {
    // Output waiting in this process's buffers must not be written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) RUN_CHILD(point, operation);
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

int KILL_AT_EVERY_WRITE(const std::function<void()>& prepare, const std::function<int()>& operation,
                        int final_code, const std::function<void(const KILL_POINT&, bool killed)>& check) {
    int writes = -1;
    for (KILL kind : {KILL::BEFORE_WRITE, KILL::AFTER_HALF_WRITE}) {
        for (int n = 1; n <= MOST_WRITES; ++n) {
            const KILL_POINT point{n, kind};
            SCOPED_TRACE(point.text());
            prepare();
            CHILD_END end = RUN_KILLED_AT(point, operation);
            check(point, end.killed);
            // One fault is enough: the rest of the points would only repeat it.
            if (::testing::Test::HasFailure()) return writes;
            if (end.killed) continue;
            EXPECT_EQ(end.code, final_code);
            if (writes >= 0) {
                EXPECT_EQ(n - 1, writes) << "the two passes counted different writes";
            }
            writes = n - 1;
            break;
        }
    }
    return writes;
}
