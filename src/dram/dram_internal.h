// The operations behind the record manager's dispatcher. Each works on its block's
// own state only (its probe, record buffer and file names).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dram/dram.h"
#include "platform/dos_clock.h"

// ---- Table sizes ----

// The table sizes an index goes through, smallest first; a new index has the first.
inline constexpr int PRIME_COUNT = 7;
inline constexpr uint16_t PRIME[PRIME_COUNT] = {503, 2017, 4127, 8123, 16127, 32749, 65521};
inline constexpr uint16_t BEGIN_PRIME = 503;
// Record numbers are 16-bit: the data file holds at most this many after its filler.
inline constexpr uint32_t MOST_RECORD_NUMBER = 65535;

// ---- Index entries on disk ----

// The table size of an index of LENGTH bytes: length / 6 - 1 in 16 bits, and 0 for a
// file too short to hold a slot.
inline uint16_t SLOTS_IN(int64_t LENGTH) {
    return LENGTH < 2 * IDX_RECORD_SIZE ? 0 : static_cast<uint16_t>(LENGTH / IDX_RECORD_SIZE - 1);
}
// The table size of the open index file HANDLE.
uint16_t INDEX_SLOTS(int HANDLE);
// Makes HANDLE (-1 for none) the block's index handle and learns its table size.
void SET_INDEX_HANDLE(DRAM_FCB* FCB, int HANDLE);
// The byte offset of slot S.
inline uint32_t SLOT_OFFSET(uint16_t S) { return 6u * (static_cast<uint32_t>(S) + 1u); }
// Reads the entry at OFFSET: the bytes read (6 for a whole entry), -1 on failure.
int16_t READ_ENTRY(int HANDLE, uint32_t OFFSET, IDX_RECORD* ENTRY);
// Writes the entry at OFFSET: true when all six bytes were written.
bool WRITE_ENTRY(int HANDLE, uint32_t OFFSET, const IDX_RECORD* ENTRY);

// Reads NBR bytes of a table at the handle's position in one transfer (more only when
// the system gives fewer), with READFILE's retries: the bytes read, -1 on failure.
long READ_TABLE(int FD, uint8_t* FBUF, long NBR);
// Reads the SLOTS slots of the open index HANDLE into a new TABLE in one pass: the bytes
// read (fewer than the table's when the file is shorter), -1 on failure.
long READ_SLOTS(int HANDLE, uint16_t SLOTS, std::unique_ptr<uint8_t[]>* TABLE);
// Writes the header and SLOTS slots of an empty table, all zero, in writes of 64 KB:
// true when whole.
bool WRITE_EMPTY_TABLE(int FD, uint16_t SLOTS);

// ---- Hash and probe sequence ----

// The hash of an upper-cased key.
uint16_t KEY_HASH(const char* KEY);
// The hash of the block's STRING_KEY, which is upper-cased in place.
uint16_t CRC_CALC(DRAM_FCB* FCB);
// Starts PROBE for its HASH_CRC in a table of its HASH_MAX (non-zero) slots.
void START_HASH(HASH_PROBE& PROBE);
// The probe step for PROBE's HASH_CRC.
uint16_t DELTA_CALC(const HASH_PROBE& PROBE);
// Moves PROBE to the next slot; 0 when the probe is over (back at its first slot, or
// HASH_MAX slots visited), else 1.
uint16_t NEXT_HASH(HASH_PROBE& PROBE);

// ---- Keyed search and read ----

void FETCH_DAT_REC(DRAM_FCB* FCB);
int16_t MOV_TEST(DRAM_FCB* FCB, uint8_t* P);
inline constexpr int KEY_BUFFER_SIZE = 80;
// Copies the key string at offset POS of RECORD (RECORD_SIZE bytes) into BUFFER
// (80 bytes), at most 79 bytes of it, and upper-cases it.
void KEY_COPY(char* BUFFER, const uint8_t* RECORD, int RECORD_SIZE, int POS);
int16_t DRAM_SEARCH(DRAM_FCB* FCB, uint8_t* P, IDX_RECORD* XP, int16_t CHK, int16_t HASH_READ);
int16_t DRAM_READ(DRAM_FCB* FCB, int16_t HASH_READ);

// ---- Record operations ----

// The start of every record operation: the data-file region, the index handle
// brought up to date with the file the block's IDX_FILE names, the index header region.
// 0, or -1 with nothing held and REFUSAL set.
int16_t BEGIN_RECORD_OPERATION(DRAM_FCB* FCB);
// Releases the index region and then the data region.
void END_RECORD_OPERATION(DRAM_FCB* FCB);
// Reopens the block's index when its handle no longer refers to the file that its
// IDX_FILE names (another process rebuilt it); 0, or -1 when it cannot be opened.
int16_t REFRESH_INDEX_HANDLE(DRAM_FCB* FCB);

// Sets the block's REFUSAL and answers -1, the failure of the record operations.
int16_t REFUSED(DRAM_FCB* FCB, DRAM_REFUSAL WHY);

// Writes DAT_RECSIZE bytes of RECORD at OFFSET of the data file: true when whole.
bool WRITE_RECORD_AT(DRAM_FCB* FCB, uint32_t OFFSET, const uint8_t* RECORD);

int16_t DRAM_ADD(DRAM_FCB* FCB, int16_t APPEND);
uint32_t SRCH_DEL(DRAM_FCB* FCB);
int16_t DRAM_DELETE(DRAM_FCB* FCB, int16_t FUNC);
int16_t DRAM_UNDELETE(DRAM_FCB* FCB, int16_t FUNC);

// ---- Index growth, reorganisation and backup ----

// Grows the index to the next table size. Called by the add, which holds the
// data-file region (when locking) and the index header region on the index handle.
void IDX_EXPAND(DRAM_FCB* FCB);
// Writes a table of SLOTS slots with the entries of the old table of OMAX slots into
// the .NDX file and swaps it in; the block's index handle then refers to the new
// index. False, with the old index in place, when the new one could not be made;
// also false when the swapped-in index could not be opened again.
bool REBUILD_INDEX(DRAM_FCB* FCB, uint16_t OMAX, uint16_t SLOTS);
// Rebuilds the index at its own size: 0, or -1 when the block is closed, the
// data-file region was not obtained, or the new index could not be made or opened.
int16_t RE_ORG(DRAM_FCB* FCB, int16_t FUNC);
// Swaps the files: the old .BAK goes, the index becomes the .BAK, the .NDX the index.
void BACKUP_IDX(DRAM_FCB* FCB);

// ---- Naming, open mode, create, open and close ----

void DRAM_SLASHER(DRAM_FCB* FCB);
void BUILD_FILENAMES(DRAM_FCB* FCB);
// The pair's path and base name without an extension, from the names built at open.
inline std::string PAIR_STEM(const DRAM_FCB* FCB) {
    const std::string idx = FCB->IDX_FILE;
    return idx.substr(0, idx.size() - 4);
}
// The DOS open-mode byte: OMD with the sharing mode deny-none (this DOS is 3 or higher).
int16_t O_MODE(int16_t OMD);
// Opens the file NAME with the open mode O_MODE(2) gives: the handle, or -1.
int OPEN_SHARED(const char* NAME);
// Opens a file of the block's pair as OPEN_SHARED does; when that fails and the block
// only reads, for reading alone. READ_ONLY tells which it was. The handle, or -1.
int OPEN_PAIR_FILE(const DRAM_FCB* FCB, const char* NAME, int16_t* READ_ONLY);
int16_t OPEN_FILES(DRAM_FCB* FCB);
// True, with REFUSAL set, when a file of the block's pair is open for reading only:
// the operations that change the pair call it first and then answer their failure.
bool REFUSE_CHANGE(DRAM_FCB* FCB);
int16_t DRAM_CREATE(DRAM_FCB* FCB, int16_t FUNC);
int16_t DRAM_OPEN(DRAM_FCB* FCB, int16_t FUNC);
int16_t DRAM_CLOSE(DRAM_FCB* FCB, int16_t FUNC);

// ---- Region locks ----

// Locks (CODE 0) or unlocks (CODE 1) a region, retrying for about 20 s, stopping
// early when DOS advises against a retry: 0 done, -1 not done. NOTICE is told when
// the region has been waited for about a second.
int16_t GEN_LOCKER(int HNDL, uint32_t OFFSET, uint32_t LGTH, int16_t CODE, DOS_WAIT_NOTICE NOTICE = {});

// ---- File utilities ----

int CREATEFILE(const char* NAME);
int16_t CLOSEFILE(int HANDLE, const char* NAME);
void PRT_ERROR(const char* FS, const char* NS);
