/* Times whole process runs for the benchmark, so that the cost of starting a timer
 * (an interpreter's, say) stays outside what is measured.
 *
 *   spawn_timer [--expect CODE] COUNT PROGRAM ARGS...
 *       runs the program COUNT times one after another and prints each run's wall
 *       time in nanoseconds and its peak resident size in kilobytes (wait4's
 *       ru_maxrss), one run a line
 *   spawn_timer [--expect CODE] --together LIST
 *       starts every command of LIST (one a line, its words separated by tabs) at
 *       once, waits for all and prints the wall time from the first start to the
 *       last end in nanoseconds
 *
 * The children's standard output goes to /dev/null; a child that ends with another
 * status than CODE (0 unless given) makes the timer fail, as the figure would be
 * of a different run.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { MOST_COMMANDS = 256, MOST_WORDS = 64 };

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static pid_t start(char** argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int error = posix_spawn(&pid, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        fprintf(stderr, "spawn_timer: cannot start %s\n", argv[0]);
        exit(1);
    }
    return pid;
}

/* The child's peak resident size in kilobytes. */
static long wait_for(pid_t pid, int expected, const char* name) {
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != expected) {
        fprintf(stderr, "spawn_timer: %s ended with status %d, not %d\n", name,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, expected);
        exit(1);
    }
    return usage.ru_maxrss;
}

static int run_in_turn(int count, char** argv, int expected) {
    for (int i = 0; i < count; ++i) {
        int64_t begin = now_ns();
        long peak = wait_for(start(argv), expected, argv[0]);
        printf("%lld %ld\n", (long long)(now_ns() - begin), peak);
    }
    return 0;
}

/* Splits each line of the list into its tab-separated words. */
static int read_list(const char* list, char* words[][MOST_WORDS]) {
    FILE* file = fopen(list, "r");
    if (file == NULL) {
        perror(list);
        exit(1);
    }
    static char lines[MOST_COMMANDS][4096];
    int count = 0;
    while (count < MOST_COMMANDS && fgets(lines[count], sizeof lines[count], file) != NULL) {
        int n = 0;
        for (char* word = strtok(lines[count], "\t\n"); word && n < MOST_WORDS - 1; word = strtok(NULL, "\t\n"))
            words[count][n++] = word;
        words[count][n] = NULL;
        if (n > 0) ++count;
    }
    fclose(file);
    return count;
}

static int run_together(const char* list, int expected) {
    static char* words[MOST_COMMANDS][MOST_WORDS];
    int count = read_list(list, words);
    pid_t pids[MOST_COMMANDS];
    int64_t begin = now_ns();
    for (int i = 0; i < count; ++i) pids[i] = start(words[i]);
    for (int i = 0; i < count; ++i) wait_for(pids[i], expected, words[i][0]);
    printf("%lld\n", (long long)(now_ns() - begin));
    return 0;
}

int main(int argc, char** argv) {
    int expected = 0;
    if (argc > 2 && strcmp(argv[1], "--expect") == 0) {
        expected = atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc == 3 && strcmp(argv[1], "--together") == 0) return run_together(argv[2], expected);
    if (argc >= 3 && atoi(argv[1]) > 0) return run_in_turn(atoi(argv[1]), argv + 2, expected);
    fprintf(stderr, "usage: spawn_timer [--expect CODE] COUNT PROGRAM ARGS... | --together LIST\n");
    return 2;
}
