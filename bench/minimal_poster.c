/* The benchmark's floor for a posting run: a small C program that does the file work
 * of memocast /I for every group of an option file and nothing else. It opens,
 * locks, reads and writes as memocast does, on the same host tree: the option file
 * read once, the user pair opened once and each addressee found by its hash probe,
 * ZUMDIR.BBS read for every message, MESSAGE.CTL locked whole (OFD) while the last
 * record is read, the text file read and its block appended and flushed before the
 * record is appended, and the log line written under the log's own whole-file lock.
 * DOS paths of the option file map C:\ onto ROOT without a case-insensitive lookup:
 * the benchmark's trees use the exact names.
 *
 *   minimal_poster ROOT OPTION_FILE      post every group of OPTION_FILE
 *   minimal_poster --scan FILE           read FILE once in 64 KB blocks, locked whole
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { RECORD = 128, USER_RECORD = 512, INDEX_ENTRY = 6, FIELDS = 8, BLOCK = 65536 };

static void die(const char* what) {
    perror(what);
    exit(99);
}

static void lock_whole(int fd, short type) {
    struct flock lock = {.l_type = type, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0x7FFFFFFF};
    if (fcntl(fd, F_OFD_SETLKW, &lock) != 0) die("lock");
}

/* The whole file into a new buffer of *length bytes (plus a NUL). */
static char* read_all(int fd, size_t* length) {
    struct stat st;
    if (fstat(fd, &st) != 0) die("fstat");
    char* bytes = malloc((size_t)st.st_size + 1);
    ssize_t got = st.st_size > 0 ? pread(fd, bytes, (size_t)st.st_size, 0) : 0;
    if (got < 0) die("read");
    bytes[got] = '\0';
    *length = (size_t)got;
    return bytes;
}

static char* read_path(const char* path, size_t* length) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die(path);
    char* bytes = read_all(fd, length);
    close(fd);
    return bytes;
}

/* C:\A\B -> ROOT/A/B */
static void host_path(char* out, size_t size, const char* root, const char* dos) {
    if (strlen(dos) > 2 && dos[1] == ':') dos += 2;
    snprintf(out, size, "%s%s", root, dos);
    for (char* p = out + strlen(root); *p; ++p)
        if (*p == '\\') *p = '/';
}

static void upper(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 32);
}

/* The record manager's key hash: CRC-16 (0x1021, initial 0) of the upper-cased key
 * followed by two zero bytes. */
static uint16_t key_hash(const char* key) {
    uint16_t r = 0;
    size_t n = strlen(key);
    for (size_t i = 0; i < n + 2; ++i) {
        uint8_t byte = i < n ? (uint8_t)key[i] : 0;
        for (int bit = 7; bit >= 0; --bit) {
            int top = (r & 0x8000u) != 0;
            r = (uint16_t)((r << 1) | ((byte >> bit) & 1u));
            if (top) r ^= 0x1021u;
        }
    }
    return r;
}

struct user_pair {
    int idx, dat;
};

/* The addressee's record along the hash probe of the index; exits when it is absent. */
static void find_user(const struct user_pair* pair, const char* name, uint8_t* record) {
    char key[80];
    snprintf(key, sizeof key, "%s", name);
    upper(key);
    uint16_t hash = key_hash(key);
    struct stat st;
    if (fstat(pair->idx, &st) != 0) die("fstat");
    uint16_t slots = (uint16_t)(st.st_size / INDEX_ENTRY - 1);
    uint16_t first = hash % slots, slot = first;
    uint16_t delta = (uint16_t)((hash >> 8) % slots);
    if (delta == 0) delta = 1;
    for (uint32_t visited = 1; visited <= slots; ++visited) {
        uint8_t entry[INDEX_ENTRY];
        if (pread(pair->idx, entry, INDEX_ENTRY, (off_t)INDEX_ENTRY * (slot + 1)) != INDEX_ENTRY) break;
        uint16_t number = (uint16_t)(entry[4] | entry[5] << 8);
        if (number == 0) break;
        if ((uint16_t)(entry[2] | entry[3] << 8) == hash) {
            if (pread(pair->dat, record, USER_RECORD, (off_t)number * USER_RECORD) != USER_RECORD) die("read");
            char stored[80];
            snprintf(stored, sizeof stored, "%.30s", (const char*)record + 1);
            upper(stored);
            if (strcmp(stored, key) == 0) return;
        }
        slot = (uint16_t)((uint16_t)(slot + delta) % slots);
        if (slot == first) break;
    }
    fprintf(stderr, "minimal_poster: no user %s\n", name);
    exit(99);
}

static void put_text(uint8_t* field, int width, const char* text) {
    memset(field, 0, (size_t)width);
    size_t n = strlen(text);
    memcpy(field, text, n < (size_t)width - 1 ? n : (size_t)width - 1);
}

/* The source text as a block under its marker line, line ends as CR LF. */
static size_t build_block(char* block, const char* source, size_t length, char digit) {
    size_t n = (size_t)sprintf(block, "\r\n\030SOM%c\r\n", digit);
    for (size_t i = 0; i < length; ++i) {
        if (source[i] == '\n' && (i == 0 || source[i - 1] != '\r')) block[n++] = '\r';
        block[n++] = source[i];
    }
    return n;
}

static void post_one(const char* root, struct user_pair* pair, char** group) {
    char path[4096], base[2048];
    uint8_t user[USER_RECORD];
    find_user(pair, group[3], user);

    size_t length;
    snprintf(path, sizeof path, "%s/ZU/BBS/ZUMDIR.BBS", root);
    free(read_path(path, &length));

    host_path(base, sizeof base, root, group[1]);
    snprintf(path, sizeof path, "%s/MESSAGE.CTL", base);
    int ctl = open(path, O_RDWR | O_CLOEXEC);
    if (ctl < 0) die(path);
    lock_whole(ctl, F_WRLCK);
    struct stat st;
    if (fstat(ctl, &st) != 0) die("fstat");
    uint8_t record[RECORD] = {0};
    uint16_t last = 0;
    if (st.st_size >= RECORD) {
        if (pread(ctl, record, RECORD, st.st_size - RECORD) != RECORD) die("read");
        last = (uint16_t)(record[1] | record[2] << 8);
    }
    uint16_t number = (uint16_t)(last + 1);

    char text_path[2048];
    host_path(text_path, sizeof text_path, root, group[0]);
    char* source = read_path(text_path, &length);
    char* block = malloc(2 * length + 16);
    size_t block_length = build_block(block, source, length, (char)('0' + (number - 1) % 10));
    free(source);

    snprintf(path, sizeof path, "%s/ZUMSGS/%05u.MES", base, (number - 1) / 10 + 1);
    int text = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int created = text >= 0;
    if (!created) {
        text = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (text < 0) die(path);
        int reader = open(path, O_RDONLY | O_CLOEXEC);
        if (reader < 0) die(path);
        free(read_all(reader, &length));
        close(reader);
    }
    if (write(text, block, block_length) != (ssize_t)block_length || fsync(text) != 0) die("write");
    close(text);
    free(block);
    if (created) {
        snprintf(path, sizeof path, "%s/ZUMSGS", base);
        int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) fsync(dir), close(dir);
    }

    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    memset(record, 0, RECORD);
    record[1] = (uint8_t)number, record[2] = (uint8_t)(number >> 8);
    put_text(record + 3, 31, group[2]);
    put_text(record + 34, 31, group[3]);
    put_text(record + 65, 31, group[4]);
    char date[32], hhmm[16];
    snprintf(date, sizeof date, "%2d-%02d-%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    snprintf(hhmm, sizeof hhmm, "%02d:%02d", tm.tm_hour, tm.tm_min);
    put_text(record + 96, 9, date);
    put_text(record + 107, 6, hhmm);
    record[113] = (uint8_t)(tm.tm_wday + 1);
    if (pwrite(ctl, record, RECORD, st.st_size) != RECORD) die("write");

    snprintf(path, sizeof path, "%s/ZU/LOGS/MEMOCAST.LOG", root);
    int log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (log < 0) die(path);
    lock_whole(log, F_WRLCK);
    char first[64], line[256];
    snprintf(first, sizeof first, "%s", group[3]);
    char* surname = strchr(first, ' ');
    if (surname) *surname++ = '\0';
    int n = snprintf(line, sizeof line, "%s%9s%10s%20s%25s Sent\r\n", date, hhmm, first, surname ? surname : "",
                     group[0]);
    if (write(log, line, (size_t)n) != n) die("write");
    lock_whole(log, F_UNLCK);
    close(log);

    lock_whole(ctl, F_UNLCK);
    close(ctl);
}

/* The value of each line of the option file up to its bar, group by group. */
static int post_all(const char* root, const char* option_file) {
    char path[4096];
    size_t length;
    char* options = read_path(option_file, &length);
    struct user_pair pair;
    snprintf(path, sizeof path, "%s/ZU/LAN/_USER.IDX", root);
    pair.idx = open(path, O_RDWR | O_CLOEXEC);
    snprintf(path, sizeof path, "%s/ZU/LAN/_USER.CTL", root);
    pair.dat = open(path, O_RDWR | O_CLOEXEC);
    if (pair.idx < 0 || pair.dat < 0) die("user pair");
    char* group[FIELDS];
    int field = 0;
    for (char* line = strtok(options, "\r\n"); line; line = strtok(NULL, "\r\n")) {
        char* bar = strchr(line, '|');
        if (bar) *bar = '\0';
        group[field++] = line;
        if (field == FIELDS) post_one(root, &pair, group), field = 0;
    }
    close(pair.idx);
    close(pair.dat);
    free(options);
    return 0;
}

static int scan(const char* file) {
    int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0) die(file);
    lock_whole(fd, F_WRLCK);
    static char buffer[BLOCK];
    ssize_t got;
    long total = 0;
    while ((got = read(fd, buffer, BLOCK)) > 0) total += got;
    lock_whole(fd, F_UNLCK);
    close(fd);
    return total >= 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--scan") == 0) return scan(argv[2]);
    if (argc == 3) return post_all(argv[1], argv[2]);
    fprintf(stderr, "usage: minimal_poster ROOT OPTION_FILE | --scan FILE\n");
    return 2;
}
