// Transfers between the record manager and its files: reads in chunks of at most
// 4096 bytes, writes in chunks of at most 512, each chunk through the routine's own
// buffer; a failed chunk is tried again after 750 ms, and the 31st failure of one
// transfer gives up.
#include <cstring>

#include "dram/dram_internal.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace {

constexpr int16_t READ_CHUNK = 4096;
constexpr int READ_BUFFER_SIZE = 4112;
constexpr int16_t WRITE_CHUNK = 512;
constexpr int MOST_FAILURES = 30;
constexpr unsigned RETRY_PAUSE_MS = 750;

}  // namespace

int16_t READFILE(int FD, void* FBUF, int16_t NBR) {
    uint8_t buffer[READ_BUFFER_SIZE];
    int16_t count = 0;
    int failures = 0;
    int16_t chunk = READ_CHUNK;
    while (count < NBR) {
        if (NBR - count < chunk) chunk = static_cast<int16_t>(NBR - count);
        long got = DOS_READ(FD, buffer, static_cast<unsigned>(chunk));
        if (got > 0) {
            std::memcpy(static_cast<uint8_t*>(FBUF) + count, buffer, static_cast<size_t>(got));
            count = static_cast<int16_t>(count + got);
        } else if (got == 0) {
            break;
        } else {
            if (++failures > MOST_FAILURES) return -1;
            DOS_SLEEP_MS(RETRY_PAUSE_MS);
        }
    }
    return count;
}

int16_t WRITEFILE(int FD, const void* FBUF, int16_t NBR) {
    uint8_t buffer[WRITE_CHUNK];
    int16_t count = 0;
    int failures = 0;
    int16_t chunk = WRITE_CHUNK;
    while (count < NBR) {
        if (NBR - count < chunk) chunk = static_cast<int16_t>(NBR - count);
        std::memcpy(buffer, static_cast<const uint8_t*>(FBUF) + count, static_cast<size_t>(chunk));
        long put = DOS_WRITE(FD, buffer, static_cast<unsigned>(chunk));
        if (put > 0) {
            count = static_cast<int16_t>(count + put);
        } else if (put == 0) {
            break;
        } else {
            if (++failures > MOST_FAILURES) return -1;
            DOS_SLEEP_MS(RETRY_PAUSE_MS);
        }
    }
    return count;
}

int16_t SEEKFILE(int FH, uint32_t OFFSET, int16_t OFLAG) {
    return DOS_SEEK(FH, OFFSET, static_cast<DOS_ORIGIN>(OFLAG)) < 0 ? -1 : 0;
}
