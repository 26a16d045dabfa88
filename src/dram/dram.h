// DRAM, the record manager: fixed-size records in a data file (.CTL) with an
// open-addressing hash index over their keys (.IDX). One control block describes one
// file pair; every operation is asked for through the dispatcher DRAM(FUNC, FCB).
#pragma once

#include <cstdint>
#include <memory>

#include "dram/user_record.h"

class DosMapping;
class DosNameWatch;
class DosWriteWatch;

// Index entry IDX_RECORD, 6 bytes on disk: flag, flag, hash, record number.
struct IDX_RECORD {
    uint8_t HASH_DEL_FLG;   // 0 live, non-zero deleted
    uint8_t HASH_RE_USED;   // 1 once the deleted entry's record went to another record
    uint16_t HASH_CODE;     // hash of the key; in the header entry the record count
    uint16_t HASH_PTR;      // record number in the data file; 0 marks an empty slot
};
inline constexpr int idx_record_size = 6;
void idx_from_bytes(IDX_RECORD* entry, const uint8_t* bytes);
void idx_to_bytes(const IDX_RECORD* entry, uint8_t* bytes);

// One probe along a key's slot sequence: the hash looked for, the table size, the
// current and the first slot, the step, 1 while the probe goes on, and the slots
// visited so far (a probe never visits more than HASH_MAX).
struct HashProbe {
    uint16_t HASH_CRC;
    uint16_t HASH_MAX;
    uint16_t HASH_VALUE;
    uint16_t HASH_FIRST;
    uint16_t DELTA_HASH;
    uint16_t SEARCH;
    uint32_t hash_visited;
};

inline constexpr int dat_rec_size = 528;
inline constexpr int file_name_size = 128;

// Why the last operation through the dispatcher did not do its work; its result
// code stays what it always was (-1 for a refused add, 1 for a failed open).
enum DramRefusal : int16_t {
    dram_refusal_none = 0,
    dram_refusal_index_not_opened = 1,   // the index file could not be opened
    dram_refusal_data_not_opened = 2,    // the data file could not be opened
    dram_refusal_read_only = 3,          // a change asked of a pair open for reading only
    dram_refusal_not_locked = 4,         // a region was not obtained
    dram_refusal_key_held = 5,           // the add: a live record holds the key
    dram_refusal_index_full = 6,         // the add: the key's probe met no free slot
    dram_refusal_data_full = 7,          // the add: the data file holds the most records
    dram_refusal_not_read = 8,           // the add: the index could not be read
    dram_refusal_not_written = 9,        // the record or its index entry was not written whole
    dram_refusal_damaged = 10,           // a file of the pair has a length no operation leaves
};

// The control block of one file pair. It also holds the working state of the
// operation that runs on it, so that blocks on different pairs can be used in one
// process at once without disturbing one another.
struct DRAM {
    int16_t DRAM_STATUS;      // 0 closed, 1 open
    int16_t RECORD_LOCKING;   // non-zero: record operations lock their regions
    // Set by a caller that will only read: a file of the pair that cannot be had for
    // reading and writing is then opened for reading, and every change is refused.
    int16_t open_for_reading;
    int16_t refusal;          // a DramRefusal, set by the last operation
    // Told, with the file's name, when a region of the pair has been waited for about
    // a second (memotool's notice); none when null, as for the posting program.
    void (*lock_wait_notice)(const char* NAME);
    int DAT_HANDLE;
    int16_t dat_read_only;    // 1 when the data file is open for reading only
    uint32_t DATFPOS;         // byte offset of the current record
    int16_t DAT_LOCK_ACTIVE;
    uint32_t DAT_LOCK_OFFSET;
    uint32_t DAT_LOCK_LGTH;
    int IDX_HANDLE;           // replaced when the index is rebuilt: keep no copy
    int16_t idx_read_only;    // 1 when the index file is open for reading only
    // The table size of the index IDX_HANDLE refers to, learned when it was opened: an
    // index changes its size only by a rebuild, which swaps in another file.
    uint16_t idx_slots;
    uint32_t IDXFPOS;         // byte offset of the current index entry
    int16_t IDX_LOCK_ACTIVE;
    uint32_t IDX_LOCK_OFFSET;
    uint32_t IDX_LOCK_LGTH;
    int16_t DAT_RECSIZE;      // at most 512 (string keys) or 16 (binary keys)
    int16_t DAT_KEYPOS;       // offset of the key for the add's duplicate test
    int16_t DAT_KEYTYPE;      // 0 string key, 1 binary key
    char STRING_KEY[80];      // upper-cased in place by every operation that hashes it
    uint32_t BINARY_KEY;
    uint16_t HASH_KEY;        // the hash given directly, for the read by hash
    char DRAM_PATH[80];       // directory of the pair; a backslash may be appended
    char DRAM_FNAME[16];      // base name without extension
    uint8_t* USER_REC;        // 512-byte USER_RECORD buffer
    uint8_t* USER_MSG_REC;    // 16-byte USER_MSG_RECORD buffer
    IDX_RECORD* IDX_REC;      // the current index entry
    // The add looks at the index through index_map, made at the first add and emptied
    // whenever IDX_HANDLE changes, so that it never shows a swapped-out index; where
    // the index cannot be mapped the add's scans read it into scan_block, made at the
    // first. The other operations read their entries through the mapping only while
    // index_map_current tells that it has the index's length: set by the add, which
    // has just taken the length, kept while the watch of the index's writes is quiet (a
    // mapping read past the end of a file that another program cut short would fault).
    DosMapping* index_map;
    int16_t index_map_current;
    uint8_t* scan_block;
    // Whether IDX_FILE still names the index IDX_HANDLE refers to, made at the first
    // operation and let go whenever IDX_HANDLE changes.
    DosNameWatch* index_name;
    // Set when the add's last search of the index for deleted space found none (nor a
    // record a killed add left to no one) through the mapping, and nothing since made
    // any: the next add skips that search while index_writes, the watch of the index's
    // writes made then, tells that no process has written the index since this block
    // last did; while it does, the index has not been swapped either. Cleared by
    // anything the watch tells and by every other change of the index this block
    // makes, and whenever IDX_HANDLE changes, when the watch stops too (its queue
    // stays for the block's life: a watch that could not be made is not tried again
    // for the same handle).
    int16_t no_deleted_space;
    DosWriteWatch* index_writes;
    int16_t index_watch_refused;   // no watch could be made on IDX_HANDLE
    int16_t searched_in_vain;      // an add's search found no deleted space once
    HashProbe probe;         // the probe of the current operation
    uint8_t DAT_REC[dat_rec_size];   // every record fetched; cleared for the filler at creation
    char DAT_FILE[file_name_size];   // the data and index file names built last
    char IDX_FILE[file_name_size];
};
using DramFcb = struct DRAM;

// Operation codes of the dispatcher.
enum DramCode : int16_t {
    dram_code_create = 0,
    dram_code_open = 1,
    dram_code_close = 2,
    dram_code_add = 3,
    dram_code_read = 4,
    dram_code_reorg = 5,
    dram_code_add_append = 6,
    dram_code_read_by_hash = 7,
    dram_code_delete = 8,
    dram_code_undelete = 9,
};

// A new block: closed, every field zero, with its three buffers. Null when memory runs out.
DramFcb* ALLOCATE_FCB();
// Frees the block and its buffers (callers close first); nothing for a null block.
void RELEASE_FCB(DramFcb* FCB);
// Runs operation FUNC (0-9) on the block and returns its result; -1 for another code.
int16_t DRAM(int16_t FUNC, DramFcb* FCB);

// The owner of a block: when it goes, however the caller ends (an exception
// unwinding included), an open pair is closed, releasing its regions and handles,
// and the block is freed.
struct DramBlockCloser {
    void operator()(DramFcb* FCB) const;
};
using DramBlock = std::unique_ptr<DramFcb, DramBlockCloser>;

// Transfers and region locks, also used by the addressee lookup to rewrite a record.
int16_t READFILE(int FD, void* FBUF, int16_t NBR);
int16_t WRITEFILE(int FD, const void* FBUF, int16_t NBR);
int16_t SEEKFILE(int FH, uint32_t OFFSET, int16_t OFLAG);
// Writes the NBR bytes of AFTER at OFFSET in place of BEFORE, the bytes there now: true
// when whole. A write cut short (a file size limit) puts back the bytes of BEFORE that
// it changed, so that the file stays as it was.
bool rewrite_in_place(int FD, uint32_t OFFSET, const void* after, const void* before, int16_t NBR);
// The lock routines answer 0 when the region was obtained (or locking is off for
// the block) and -1 when it was not after the last attempt; the operation then fails.
int16_t LOCK_G(int HNDL, uint32_t OFFSET, uint32_t LGTH);
int16_t UNLOCK_G(int HNDL, uint32_t OFFSET, uint32_t LGTH);
int16_t LOCK_DAT(DramFcb* FCB, uint32_t OFFSET, uint32_t LGTH);
void UNLOCK_DAT(DramFcb* FCB);
int16_t LOCK_IDX(DramFcb* FCB, uint32_t OFFSET, uint32_t LGTH);
void UNLOCK_IDX(DramFcb* FCB);
