// Transfers between the record manager and its files: records and entries are read in
// chunks of at most 4096 bytes and written in chunks of at most 512, at the handle's
// position (READFILE, WRITEFILE) or at an offset without a seek (read_at, write_at);
// an empty table is written in chunks of 64 KB. A failed chunk is tried again after
// 750 ms, and the 31st failure of one transfer gives up.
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

// Moves NBR bytes, at most CHUNK in one transfer, which MOVE(done, length) makes: the
// bytes moved (fewer at the end of the file, or when a write wrote nothing), -1 at the
// 31st failed chunk. A positioned read gives all it can, so one that gives less than
// its chunk (WHOLE_PIECES) met the end of the file and none follows it.
template <typename MoveChunk>
long move_in_chunks(long NBR, long chunk, MoveChunk move, bool whole_pieces = false) {
    long count = 0;
    int failures = 0;
    while (count < NBR) {
        const long length = std::min(chunk, NBR - count);
        long moved = move(count, length);
        if (moved > 0) {
            count += moved;
            if (whole_pieces && moved < length) break;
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

long read_at(int FD, uint32_t OFFSET, void* FBUF, long NBR) {
    return move_in_chunks(
        NBR, read_chunk,
        [&](long done, long length) {
            return dos_read_at(FD, OFFSET + done, static_cast<uint8_t*>(FBUF) + done, static_cast<unsigned>(length));
        },
        true);
}

long write_at(int FD, uint32_t OFFSET, const void* FBUF, long NBR) {
    return move_in_chunks(NBR, write_chunk, [&](long done, long length) {
        return dos_write_at(FD, OFFSET + done, static_cast<const uint8_t*>(FBUF) + done, static_cast<unsigned>(length));
    });
}

long read_table_at(int FD, uint32_t OFFSET, uint8_t* FBUF, long NBR) {
    return move_in_chunks(
        NBR, NBR, [&](long done, long length) { return dos_read_at(FD, OFFSET + done, FBUF + done, static_cast<unsigned>(length)); },
        true);
}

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
    long put = write_at(FD, OFFSET, after, NBR);
    if (put > 0 && put != NBR) write_at(FD, OFFSET, before, put);
    return put == NBR;
}
