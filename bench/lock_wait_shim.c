/* make bench's preload library for the contention table, loaded (LD_PRELOAD) into
 * each poster the table starts, never into a product build. It wraps three calls of
 * the C library:
 *   fsync, fdatasync  each made BENCH_FLUSH_DELAY_US microseconds slower, as on a
 *                     spinning disk, so that a poster holds its base's lock across a
 *                     slow flush;
 *   fcntl             times every request for a write lock, from the first attempt
 *                     at it to the one granted (a refused non-blocking request and
 *                     the retries after it, or one blocking request, count as one
 *                     wait), and at exit appends "LONGEST_NS REQUESTS" to the file
 *                     BENCH_WAIT_REPORT names;
 *   timer_create      fails (EAGAIN) when BENCH_NO_TIMER is set, so that memocast
 *                     waits for a lock as a system without timers makes it: asking
 *                     again after short pauses, as it did before it blocked.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { tracked_fds = 1024 };

static int64_t wait_started[tracked_fds]; /* 0: no wait in progress on the fd */
static int64_t longest_wait;
static long requests;

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void slow_down(void) {
    const char* delay = getenv("BENCH_FLUSH_DELAY_US");
    long us = delay ? atol(delay) : 0;
    struct timespec t = {us / 1000000, (us % 1000000) * 1000};
    while (us > 0 && nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    slow_down();
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    slow_down();
    return real(fd);
}

static int is_lock_request(int command) {
    return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK || command == F_OFD_SETLKW;
}

int fcntl(int fd, int command, ...) {
    static int (*real)(int, int, ...);
    if (!real) real = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    struct flock* lock = argument;
    int timed = is_lock_request(command) && lock->l_type == F_WRLCK && fd >= 0 && fd < tracked_fds;
    if (timed && wait_started[fd] == 0) wait_started[fd] = now_ns();
    int result = real(fd, command, argument);
    int saved = errno;
    if (timed && result == 0) {
        int64_t waited = now_ns() - wait_started[fd];
        if (waited > longest_wait) longest_wait = waited;
        wait_started[fd] = 0;
        ++requests;
    } else if (timed && errno != EAGAIN && errno != EACCES && errno != EINTR) {
        wait_started[fd] = 0;
    }
    errno = saved;
    return result;
}

/* The same call under the name of the large-file interface (one call on 64-bit Linux). */
int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));

int timer_create(clockid_t clock, struct sigevent* event, timer_t* timer) {
    static int (*real)(clockid_t, struct sigevent*, timer_t*);
    if (getenv("BENCH_NO_TIMER")) {
        errno = EAGAIN;
        return -1;
    }
    if (!real) real = (int (*)(clockid_t, struct sigevent*, timer_t*))dlsym(RTLD_NEXT, "timer_create");
    return real(clock, event, timer);
}

__attribute__((destructor)) static void report_waits(void) {
    const char* path = getenv("BENCH_WAIT_REPORT");
    if (!path || requests == 0) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%lld %ld\n", (long long)longest_wait, requests);
    fclose(f);
}
