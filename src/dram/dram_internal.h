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
inline constexpr int prime_count = 7;
inline constexpr uint16_t PRIME[prime_count] = {503, 2017, 4127, 8123, 16127, 32749, 65521};
inline constexpr uint16_t BEGIN_PRIME = 503;
// Record numbers are 16-bit: the data file holds at most this many after its filler.
inline constexpr uint32_t most_record_number = 65535;

// ---- Index entries on disk ----

// The table size of an index of LENGTH bytes: length / 6 - 1 in 16 bits, and 0 for a
// file too short to hold a slot.
inline uint16_t slots_in(int64_t length) {
    return length < 2 * idx_record_size ? 0 : static_cast<uint16_t>(length / idx_record_size - 1);
}
// The table size of the open index file HANDLE.
uint16_t index_slots(int HANDLE);
// Makes HANDLE (-1 for none) the block's index handle and learns its table size; the
// block's mapping of the index it had is released.
void set_index_handle(DramFcb* FCB, int HANDLE);
// The byte offset of slot S.
inline uint32_t slot_offset(uint16_t s) { return 6u * (static_cast<uint32_t>(s) + 1u); }
// Reads the entry at OFFSET: the bytes read (6 for a whole entry), -1 on failure.
int16_t read_entry(int HANDLE, uint32_t OFFSET, IDX_RECORD* entry);
// The same from the block's index, through the mapping the block keeps while that is
// current (a mapping shorter than OFFSET + 6 answers as a read at the end of the file).
int16_t read_index_entry(const DramFcb* FCB, uint32_t OFFSET, IDX_RECORD* entry);
// Writes the entry at OFFSET: true when all six bytes were written.
bool write_entry(int HANDLE, uint32_t OFFSET, const IDX_RECORD* entry);

// READFILE and WRITEFILE at OFFSET, in positioned transfers that leave the handle's
// position alone: the same chunks and retries, the bytes moved, -1 on failure.
long read_at(int FD, uint32_t OFFSET, void* FBUF, long NBR);
long write_at(int FD, uint32_t OFFSET, const void* FBUF, long NBR);
// Reads NBR bytes of a table at OFFSET in one positioned transfer (more only when the
// system gives fewer), with READFILE's retries: the bytes read, -1 on failure.
long read_table_at(int FD, uint32_t OFFSET, uint8_t* FBUF, long NBR);
// Reads the SLOTS slots of the open index HANDLE into a new TABLE in one pass: the bytes
// read (fewer than the table's when the file is shorter), -1 on failure.
long read_slots(int HANDLE, uint16_t slots, std::unique_ptr<uint8_t[]>* table);
// Writes the header and SLOTS slots of an empty table, all zero, in writes of 64 KB:
// true when whole.
bool write_empty_table(int FD, uint16_t slots);

// ---- Hash and probe sequence ----

// The hash of an upper-cased key.
uint16_t key_hash(const char* key);
// The hash of the block's STRING_KEY, which is upper-cased in place.
uint16_t CRC_CALC(DramFcb* FCB);
// Starts PROBE for its HASH_CRC in a table of its HASH_MAX (non-zero) slots.
void START_HASH(HashProbe& probe);
// The probe step for PROBE's HASH_CRC.
uint16_t DELTA_CALC(const HashProbe& probe);
// Moves PROBE to the next slot; 0 when the probe is over (back at its first slot, or
// HASH_MAX slots visited), else 1.
uint16_t NEXT_HASH(HashProbe& probe);

// ---- Keyed search and read ----

void FETCH_DAT_REC(DramFcb* FCB);
int16_t MOV_TEST(DramFcb* FCB, uint8_t* p);
inline constexpr int key_buffer_size = 80;
// Copies the key string at offset POS of RECORD (record_size bytes) into BUFFER
// (80 bytes), at most 79 bytes of it, and upper-cases it.
void key_copy(char* buffer, const uint8_t* record, int record_size, int pos);
int16_t DRAM_SEARCH(DramFcb* FCB, uint8_t* p, IDX_RECORD* XP, int16_t CHK, int16_t HASH_READ);
int16_t DRAM_READ(DramFcb* FCB, int16_t HASH_READ);

// ---- Record operations ----

// The start of every record operation: the data-file region, the index handle
// brought up to date with the file the block's IDX_FILE names, the index header region.
// 0, or -1 with nothing held and REFUSAL set.
int16_t begin_record_operation(DramFcb* FCB);
// The start of an operation that changes the pair: begin_record_operation, then a
// pair whose shape no operation leaves (pair_damage) is refused with nothing held.
// DATA_LENGTH and INDEX_LENGTH, when given, receive the files' lengths that the check
// took.
int16_t begin_change(DramFcb* FCB, int64_t* data_length = nullptr, int64_t* index_length = nullptr);
// Releases the index region and then the data region.
void end_record_operation(DramFcb* FCB);
// Reopens the block's index when its handle no longer refers to the file that its
// IDX_FILE names (another process rebuilt it); 0, or -1 when it cannot be opened.
int16_t refresh_index_handle(DramFcb* FCB);

// Sets the block's REFUSAL and answers -1, the failure of the record operations.
int16_t refused(DramFcb* FCB, DramRefusal why);

// Writes DAT_RECSIZE bytes of RECORD at OFFSET of the data file: true when whole.
bool write_record_at(DramFcb* FCB, uint32_t OFFSET, const uint8_t* record);

int16_t DRAM_ADD(DramFcb* FCB, int16_t APPEND);
uint32_t SRCH_DEL(DramFcb* FCB);
int16_t DRAM_DELETE(DramFcb* FCB, int16_t FUNC);
int16_t DRAM_UNDELETE(DramFcb* FCB, int16_t FUNC);

// ---- Index growth, reorganisation and backup ----

// Grows the index to the next table size. Called by the add, which holds the
// data-file region (when locking) and the index header region on the index handle.
void IDX_EXPAND(DramFcb* FCB);
// Writes a table of SLOTS slots with the entries of the old table of OMAX slots into
// the .NDX file and swaps it in; the block's index handle then refers to the new
// index. False, with the old index in place, when the new one could not be made;
// also false when the swapped-in index could not be opened again.
bool rebuild_index(DramFcb* FCB, uint16_t OMAX, uint16_t slots);
// Rebuilds the index at its own size: 0, or -1 when the block is closed, the
// data-file region was not obtained, or the new index could not be made or opened.
int16_t RE_ORG(DramFcb* FCB, int16_t FUNC);
// Swaps the files: the old .BAK goes, the index becomes the .BAK, the .NDX the index.
void BACKUP_IDX(DramFcb* FCB);

// ---- Naming, open mode, create, open and close ----

void DRAM_SLASHER(DramFcb* FCB);
void BUILD_FILENAMES(DramFcb* FCB);
// The pair's path and base name without an extension, from the names built at open.
inline std::string pair_stem(const DramFcb* FCB) {
    const std::string idx = FCB->IDX_FILE;
    return idx.substr(0, idx.size() - 4);
}
// The DOS open-mode byte: OMD with the sharing mode deny-none (this DOS is 3 or higher).
int16_t O_MODE(int16_t OMD);
// Opens the file NAME with the open mode O_MODE(2) gives: the handle, or -1.
int open_shared(const char* NAME);
// Opens a file of the block's pair as open_shared does; when that fails and the block
// only reads, for reading alone. read_only tells which it was. The handle, or -1.
int open_pair_file(const DramFcb* FCB, const char* NAME, int16_t* read_only);
int16_t OPEN_FILES(DramFcb* FCB);
// True, with REFUSAL set, when a file of the block's pair is open for reading only:
// the operations that change the pair call it first and then answer their failure.
bool refuse_change(DramFcb* FCB);
int16_t DRAM_CREATE(DramFcb* FCB, int16_t FUNC);
int16_t DRAM_OPEN(DramFcb* FCB, int16_t FUNC);
int16_t DRAM_CLOSE(DramFcb* FCB, int16_t FUNC);

// ---- Region locks ----

// Locks (CODE 0) or unlocks (CODE 1) a region, retrying for about 20 s, stopping
// early when DOS advises against a retry: 0 done, -1 not done. NOTICE is told when
// the region has been waited for about a second.
int16_t GEN_LOCKER(int HNDL, uint32_t OFFSET, uint32_t LGTH, int16_t CODE, DosWaitNotice notice = {});

// ---- File utilities ----

int CREATEFILE(const char* NAME);
int16_t CLOSEFILE(int HANDLE, const char* NAME);
void PRT_ERROR(const char* FS, const char* NS);
