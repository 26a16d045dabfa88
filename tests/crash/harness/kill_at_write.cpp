#include "crash/harness/kill_at_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/lock_tracker.h"
#include "common/seam_guard.h"
#include "platform/dos_seams.h"

namespace {

// The child's exit statuses at its kill point and after an operation that returned
// holding a lock; no operation under test exits with either.
constexpr int killed = 125;
constexpr int left_locks = 127;
// More writes than any operation here makes: a loop past it never ends.
constexpr int most_writes = 100000;

// Every kill point copies a host tree and removes it again: a file system in memory,
// where the machine has one, spares each of them the disk's journal. An explicit
// TMPDIR stays.
const bool trees_in_memory = [] {
    struct stat st;
    const char* shm = "/dev/shm";
    if (std::getenv("TMPDIR") != nullptr || stat(shm, &st) != 0 || !S_ISDIR(st.st_mode) || access(shm, W_OK) != 0)
        return false;
    return setenv("TMPDIR", shm, 0) == 0;
}();

// The kill point of this process; set only in a child, which never returns to the
// test, so the seams need no guard there.
KillPoint kill_point;
int writes_made = 0;

long killing_write(int handle, const void* bytes, unsigned count) {
    if (++writes_made == kill_point.write) {
        if (kill_point.kind == Kill::after_half_write) dos_raw_write(handle, bytes, count / 2);
        _exit(killed);
    }
    return dos_raw_write(handle, bytes, count);
}

long killing_write_at(int handle, int64_t offset, const void* bytes, unsigned count) {
    if (++writes_made == kill_point.write) {
        if (kill_point.kind == Kill::after_half_write) dos_raw_write_at(handle, offset, bytes, count / 2);
        _exit(killed);
    }
    return dos_raw_write_at(handle, offset, bytes, count);
}

int killing_truncate(int fd, off_t length) {
    if (++writes_made == kill_point.write) {
        if (kill_point.kind == Kill::after_half_write) dos_real_seams.ftruncate(fd, length);
        _exit(killed);
    }
    return dos_real_seams.ftruncate(fd, length);
}

[[noreturn]] void run_child(const KillPoint& point, const std::function<void()>& prepare,
                           const std::function<int()>& operation) {
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(killed + 1);
    prepare();
    kill_point = point;
    writes_made = 0;
    dos_seam.raw_write = killing_write;
    dos_seam.raw_write_at = killing_write_at;
    dos_seam.ftruncate = killing_truncate;
    LockTracker locks;
    int code = operation();
    std::fflush(stdout);
    _exit(locks.holds_nothing() ? code : left_locks);
}

}  // namespace

std::string KillPoint::text() const {
    return (kind == Kill::before_write ? "killed before write " : "killed after half of write ") +
           std::to_string(write);
}

namespace {

pid_t start_killed_child(const KillPoint& point, const std::function<void()>& prepare,
                         const std::function<int()>& operation) {
    // Output waiting in this process's buffers must not be written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) run_child(point, prepare, operation);
    return child;
}

ChildEnd wait_for_child(pid_t child, const KillPoint& point) {
    ChildEnd end;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << point.text() << ": the child did not exit (status " << status << ")";
        return end;
    }
    end.killed = WEXITSTATUS(status) == killed;
    end.left_locks = WEXITSTATUS(status) == left_locks;
    end.code = end.killed || end.left_locks ? -1 : WEXITSTATUS(status);
    return end;
}

// One kind of kill at the writes from FIRST on, kill_slots children at a time, until
// a child finishes: the number of writes the operation makes, or -1 after a fault.
int kill_from(const KilledOperation& killed, Kill kind) {
    for (int first = 1; first <= most_writes; first += kill_slots) {
        pid_t children[kill_slots];
        for (int slot = 0; slot < kill_slots; ++slot) {
            children[slot] = start_killed_child({first + slot, kind}, [&] { killed.prepare(slot); },
                                                [&] { return killed.operation(slot); });
        }
        ChildEnd ends[kill_slots];
        for (int slot = 0; slot < kill_slots; ++slot)
            ends[slot] = wait_for_child(children[slot], {first + slot, kind});
        for (int slot = 0; slot < kill_slots; ++slot) {
            const KillPoint point{first + slot, kind};
            SCOPED_TRACE(point.text());
            killed.check(slot, point, ends[slot].killed);
            // One fault is enough: the rest of the points would only repeat it.
            if (::testing::Test::HasFailure()) return -1;
            if (ends[slot].killed) continue;
            EXPECT_FALSE(ends[slot].left_locks) << "the operation returned holding a lock";
            EXPECT_EQ(ends[slot].code, killed.final_code);
            return point.write - 1;
        }
    }
    ADD_FAILURE() << "the operation was still writing at write " << most_writes;
    return -1;
}

}  // namespace

ChildEnd run_killed_at(const KillPoint& point, const std::function<int()>& operation) {
    return wait_for_child(start_killed_child(point, [] {}, operation), point);
}

int kill_at_every_write(const KilledOperation& killed) {
    // A kill loses nothing that reached the file system, so the flushes of the
    // operation and of the checks need not wait for the disk.
    SeamGuard seams;
    dos_seam.fsync = [](int) { return 0; };
    dos_seam.sync_file_range = [](int, off_t, off_t, unsigned int) { return 0; };
    const int writes = kill_from(killed, Kill::before_write);
    if (writes < 0) return writes;
    EXPECT_EQ(kill_from(killed, Kill::after_half_write), writes) << "the two kinds of kill counted different writes";
    return writes;
}
