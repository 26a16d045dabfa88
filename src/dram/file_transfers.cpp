// Transfers between the record manager and its files: records and entries are read in
// chunks of at most 4096 bytes and written in chunks of at most 512; a whole table is
// read in one transfer and written in chunks of 64 KB. A failed chunk is tried again
// after 750 ms, and the 31st failure of one transfer gives up.
#include <algorithm>

#include "dram/dram_internal.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace {

constexpr long read_chunk = 4096;
constexpr long write_chunk = 512;
constexpr long table_write_chunk = 65536;
constexpr int most_failures = 30;
constexpr unsigned retry_pause_ms = 750;

// Moves NBR bytes at the handle's position, at most CHUNK in one raw transfer, which
// MOVE(done, length) makes: the bytes moved (fewer at the end of the file, or when a
// write wrote nothing), -1 at the 31st failed chunk.
template <typename MoveChunk>
long move_in_chunks(long NBR, long chunk, MoveChunk move) {
    long count = 0;
    int failures = 0;
    while (count < NBR) {
        long moved = move(count, std::min(chunk, NBR - count));
        if (moved > 0) {
            count += moved;
        } else if (moved == 0) {
            break;
        } else {
            if (++failures > most_failures) return -1;
            dos_sleep_ms(retry_pause_ms);
        }
    }
    return count;
}

long read_in_chunks(int FD, void* FBUF, long NBR, long chunk) {
    return move_in_chunks(NBR, chunk, [&](long done, long length) {
        return dos_read(FD, static_cast<uint8_t*>(FBUF) + done, static_cast<unsigned>(length));
    });
}

long write_in_chunks(int FD, const void* FBUF, long NBR, long chunk) {
    return move_in_chunks(NBR, chunk, [&](long done, long length) {
        return dos_write(FD, static_cast<const uint8_t*>(FBUF) + done, static_cast<unsigned>(length));
    });
}

}  // namespace

int16_t READFILE(int FD, void* FBUF, int16_t NBR) {
    return static_cast<int16_t>(read_in_chunks(FD, FBUF, NBR, read_chunk));
}

int16_t WRITEFILE(int FD, const void* FBUF, int16_t NBR) {
    return static_cast<int16_t>(write_in_chunks(FD, FBUF, NBR, write_chunk));
}

long read_table(int FD, uint8_t* FBUF, long NBR) { return read_in_chunks(FD, FBUF, NBR, NBR); }

bool write_empty_table(int FD, uint16_t slots) {
    static const uint8_t zeros[table_write_chunk] = {};
    long length = (static_cast<long>(slots) + 1) * idx_record_size;
    long written = move_in_chunks(length, table_write_chunk, [&](long, long chunk) {
        return dos_write(FD, zeros, static_cast<unsigned>(chunk));
    });
    return written == length;
}

int16_t SEEKFILE(int FH, uint32_t OFFSET, int16_t OFLAG) {
    return dos_seek(FH, OFFSET, static_cast<DosOrigin>(OFLAG)) < 0 ? -1 : 0;
}

bool rewrite_in_place(int FD, uint32_t OFFSET, const void* after, const void* before, int16_t NBR) {
    int16_t put = SEEKFILE(FD, OFFSET, 0) == 0 ? WRITEFILE(FD, after, NBR) : -1;
    if (put > 0 && put != NBR && SEEKFILE(FD, OFFSET, 0) == 0) WRITEFILE(FD, before, put);
    return put == NBR;
}
