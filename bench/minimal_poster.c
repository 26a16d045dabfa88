/* The benchmark's floor for a posting run: a small C program that does the file work
 * of memocast /I for every group of an option file and nothing else. It opens,
 * locks, reads and writes as memocast does, on the same host tree: the option file
 * read once, the user pair opened once and each addressee found by its hash probe,
 * ZUMDIR.BBS read for every message, MESSAGE.CTL locked whole (OFD) while the last
 * record is read, each text file read as it is before its blocks are appended and
 * flushed, the records appended after them, and the log lines written under the log's
 * own whole-file lock. DOS paths of the option file map C:\ onto ROOT without a
 * case-insensitive lookup: the benchmark's trees use the exact names.
 *
 *   minimal_poster ROOT OPTION_FILE
 *       post every group on its own: lock, append and flush the block, append the
 *       record (MESSAGE.CTL is not flushed), log, release
 *   minimal_poster --group-commit MESSAGES ROOT OPTION_FILE
 *       post each run of consecutive groups into one base, at most MESSAGES of them,
 *       under one hold of the lock: each touched text file written and flushed once,
 *       the directory flushed once when a file was made, the records appended in one
 *       write and MESSAGE.CTL flushed once, the log lines written in one write
 *   minimal_poster --scan FILE
 *       read FILE once in 64 KB blocks, locked whole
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

/* Bytes appended to a buffer that grows as needed. */
struct bytes {
    char* data;
    size_t length, size;
};

static char* room(struct bytes* b, size_t more) {
    if (b->length + more > b->size) {
        b->size = 2 * (b->length + more);
        b->data = realloc(b->data, b->size);
        if (!b->data) die("realloc");
    }
    return b->data + b->length;
}

/* The open text file NUMBER of the base (created when it is not there, *created then
 * set), read whole first when it exists, as a poster looks at it before appending. */
static int open_text_file(const char* base, unsigned number, int* created) {
    char path[4096];
    size_t length;
    snprintf(path, sizeof path, "%s/ZUMSGS/%05u.MES", base, number);
    int text = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (text >= 0) {
        *created = 1;
        return text;
    }
    text = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    int reader = open(path, O_RDONLY | O_CLOEXEC);
    if (text < 0 || reader < 0) die(path);
    free(read_all(reader, &length));
    close(reader);
    return text;
}

static void flush(int fd) {
    if (fsync(fd) != 0) die("fsync");
}

/* The directory of the base's text files, flushed once a file was made in it. */
static void flush_directory(const char* base) {
    char path[4096];
    snprintf(path, sizeof path, "%s/ZUMSGS", base);
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) fsync(dir), close(dir);
}

/* The log lines in one write under the log's own whole-file lock. */
static void write_log(const char* root, const struct bytes* lines) {
    char path[4096];
    snprintf(path, sizeof path, "%s/ZU/LOGS/MEMOCAST.LOG", root);
    int log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (log < 0) die(path);
    lock_whole(log, F_WRLCK);
    if (write(log, lines->data, lines->length) != (ssize_t)lines->length) die("write");
    lock_whole(log, F_UNLCK);
    close(log);
}

static void make_record(uint8_t* record, uint16_t number, char** group, const char* date, const char* hhmm,
                        int weekday) {
    memset(record, 0, RECORD);
    record[1] = (uint8_t)number, record[2] = (uint8_t)(number >> 8);
    put_text(record + 3, 31, group[2]);
    put_text(record + 34, 31, group[3]);
    put_text(record + 65, 31, group[4]);
    put_text(record + 96, 9, date);
    put_text(record + 107, 6, hhmm);
    record[113] = (uint8_t)(weekday + 1);
}

static void add_log_line(struct bytes* lines, char** group, const char* date, const char* hhmm) {
    char first[64];
    snprintf(first, sizeof first, "%s", group[3]);
    char* surname = strchr(first, ' ');
    if (surname) *surname++ = '\0';
    char* at = room(lines, 256);
    lines->length += (size_t)snprintf(at, 256, "%s%9s%10s%20s%25s Sent\r\n", date, hhmm, first,
                                      surname ? surname : "", group[0]);
}

/* Posts COUNT groups into the base of the first under one hold of its MESSAGE.CTL lock:
 * every addressee found and ZUMDIR.BBS read for every message beforehand; each text
 * file of the batch opened and written once and flushed, the directory flushed once
 * when a file was made, every record appended in one write (and MESSAGE.CTL flushed
 * when FLUSH_CONTROL is set), the log lines written in one write under the log's lock.
 * One group with FLUSH_CONTROL clear is the poster that posts message by message. */
static void post_batch(const char* root, struct user_pair* pair, char* (*groups)[FIELDS], int count,
                       int flush_control) {
    char path[4096], base[2048];
    uint8_t user[USER_RECORD];
    size_t length;
    for (int i = 0; i < count; ++i) {
        find_user(pair, groups[i][3], user);
        snprintf(path, sizeof path, "%s/ZU/BBS/ZUMDIR.BBS", root);
        free(read_path(path, &length));
    }

    host_path(base, sizeof base, root, groups[0][1]);
    snprintf(path, sizeof path, "%s/MESSAGE.CTL", base);
    int ctl = open(path, O_RDWR | O_CLOEXEC);
    if (ctl < 0) die(path);
    lock_whole(ctl, F_WRLCK);
    struct stat st;
    if (fstat(ctl, &st) != 0) die("fstat");
    uint8_t* records = calloc((size_t)count, RECORD);
    uint16_t last = 0;
    if (st.st_size >= RECORD) {
        if (pread(ctl, records, RECORD, st.st_size - RECORD) != RECORD) die("read");
        last = (uint16_t)(records[1] | records[2] << 8);
    }

    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    char date[32], hhmm[16];
    snprintf(date, sizeof date, "%2d-%02d-%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    snprintf(hhmm, sizeof hhmm, "%02d:%02d", tm.tm_hour, tm.tm_min);

    struct bytes blocks = {0}, lines = {0};
    int created = 0;
    for (int i = 0; i < count; ++i) {
        uint16_t number = (uint16_t)(last + 1 + i);
        char text_path[2048];
        host_path(text_path, sizeof text_path, root, groups[i][0]);
        char* source = read_path(text_path, &length);
        blocks.length += build_block(room(&blocks, 2 * length + 16), source, length,
                                     (char)('0' + (number - 1) % 10));
        free(source);
        make_record(records + (size_t)i * RECORD, number, groups[i], date, hhmm, tm.tm_wday);
        add_log_line(&lines, groups[i], date, hhmm);
        /* The blocks of one text file go in one write, once its last message is built. */
        if (i == count - 1 || number % 10 == 0) {
            int text = open_text_file(base, (number - 1u) / 10 + 1, &created);
            if (write(text, blocks.data, blocks.length) != (ssize_t)blocks.length) die("write");
            flush(text);
            close(text);
            blocks.length = 0;
        }
    }
    free(blocks.data);
    if (created) flush_directory(base);
    size_t record_bytes = (size_t)count * RECORD;
    if (pwrite(ctl, records, record_bytes, st.st_size) != (ssize_t)record_bytes) die("write");
    if (flush_control) flush(ctl);
    free(records);
    write_log(root, &lines);
    free(lines.data);
    lock_whole(ctl, F_UNLCK);
    close(ctl);
}

/* The value of each line of the option file up to its bar, group by group; the
 * consecutive groups into one base posted in batches of at most BATCH. */
static int post_all(const char* root, const char* option_file, int batch, int flush_control) {
    char path[4096];
    size_t length;
    char* options = read_path(option_file, &length);
    struct user_pair pair;
    snprintf(path, sizeof path, "%s/ZU/LAN/_USER.IDX", root);
    pair.idx = open(path, O_RDWR | O_CLOEXEC);
    snprintf(path, sizeof path, "%s/ZU/LAN/_USER.CTL", root);
    pair.dat = open(path, O_RDWR | O_CLOEXEC);
    if (pair.idx < 0 || pair.dat < 0) die("user pair");
    /* One more than a batch: the group whose base line ends the batch before it. */
    char* (*groups)[FIELDS] = calloc((size_t)batch + 1, sizeof *groups);
    int count = 0, field = 0;
    for (char* line = strtok(options, "\r\n"); line; line = strtok(NULL, "\r\n")) {
        char* bar = strchr(line, '|');
        if (bar) *bar = '\0';
        if (field == 1 && count > 0 && (count == batch || strcmp(line, groups[0][1]) != 0)) {
            post_batch(root, &pair, groups, count, flush_control);
            memcpy(groups[0], groups[count], sizeof groups[0]);
            count = 0;
        }
        groups[count][field++] = line;
        if (field == FIELDS) ++count, field = 0;
    }
    if (count > 0) post_batch(root, &pair, groups, count, flush_control);
    free(groups);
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
    if (argc == 3) return post_all(argv[1], argv[2], 1, 0);
    if (argc == 5 && strcmp(argv[1], "--group-commit") == 0 && atoi(argv[2]) > 0)
        return post_all(argv[3], argv[4], atoi(argv[2]), 1);
    fprintf(stderr, "usage: minimal_poster [--group-commit MESSAGES] ROOT OPTION_FILE | --scan FILE\n");
    return 2;
}
