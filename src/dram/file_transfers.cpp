// Transfers between the record manager and its files: records and entries are read in
// chunks of at most 4096 bytes and written in chunks of at most 512; a whole table is
// read in one transfer and written in chunks of 64 KB. A failed chunk is tried again
// after 750 ms, and the 31st failure of one transfer gives up.
#include <algorithm>

#include "dram/dram_internal.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace {

constexpr long READ_CHUNK = 4096;
constexpr long WRITE_CHUNK = 512;
constexpr long TABLE_WRITE_CHUNK = 65536;
constexpr int MOST_FAILURES = 30;
constexpr unsigned RETRY_PAUSE_MS = 750;

// Moves NBR bytes at the handle's position, at most CHUNK in one raw transfer, which
// MOVE(done, length) makes: the bytes moved (fewer at the end of the file, or when a
// write wrote nothing), -1 at the 31st failed chunk.
template <typename MOVE_CHUNK>
long MOVE_IN_CHUNKS(long NBR, long CHUNK, MOVE_CHUNK MOVE) {
    long count = 0;
    int failures = 0;
    while (count < NBR) {
        long moved = MOVE(count, std::min(CHUNK, NBR - count));
        if (moved > 0) {
            count += moved;
        } else if (moved == 0) {
            break;
        } else {
            if (++failures > MOST_FAILURES) return -1;
            DOS_SLEEP_MS(RETRY_PAUSE_MS);
        }
    }
    return count;
}

long READ_IN_CHUNKS(int FD, void* FBUF, long NBR, long CHUNK) {
    return MOVE_IN_CHUNKS(NBR, CHUNK, [&](long done, long length) {
        return DOS_READ(FD, static_cast<uint8_t*>(FBUF) + done, static_cast<unsigned>(length));
    });
}

long WRITE_IN_CHUNKS(int FD, const void* FBUF, long NBR, long CHUNK) {
    return MOVE_IN_CHUNKS(NBR, CHUNK, [&](long done, long length) {
        return DOS_WRITE(FD, static_cast<const uint8_t*>(FBUF) + done, static_cast<unsigned>(length));
    });
}

}  // namespace

int16_t READFILE(int FD, void* FBUF, int16_t NBR) {
    return static_cast<int16_t>(READ_IN_CHUNKS(FD, FBUF, NBR, READ_CHUNK));
}

int16_t WRITEFILE(int FD, const void* FBUF, int16_t NBR) {
    return static_cast<int16_t>(WRITE_IN_CHUNKS(FD, FBUF, NBR, WRITE_CHUNK));
}

long READ_TABLE(int FD, uint8_t* FBUF, long NBR) { return READ_IN_CHUNKS(FD, FBUF, NBR, NBR); }

bool WRITE_EMPTY_TABLE(int FD, uint16_t SLOTS) {
    static const uint8_t zeros[TABLE_WRITE_CHUNK] = {};
    long length = (static_cast<long>(SLOTS) + 1) * IDX_RECORD_SIZE;
    long written = MOVE_IN_CHUNKS(length, TABLE_WRITE_CHUNK, [&](long, long chunk) {
        return DOS_WRITE(FD, zeros, static_cast<unsigned>(chunk));
    });
    return written == length;
}

int16_t SEEKFILE(int FH, uint32_t OFFSET, int16_t OFLAG) {
    return DOS_SEEK(FH, OFFSET, static_cast<DOS_ORIGIN>(OFLAG)) < 0 ? -1 : 0;
}

bool REWRITE_IN_PLACE(int FD, uint32_t OFFSET, const void* AFTER, const void* BEFORE, int16_t NBR) {
    int16_t put = SEEKFILE(FD, OFFSET, 0) == 0 ? WRITEFILE(FD, AFTER, NBR) : -1;
    if (put > 0 && put != NBR && SEEKFILE(FD, OFFSET, 0) == 0) WRITEFILE(FD, BEFORE, put);
    return put == NBR;
}
