// Naming, opening, creating and closing a file pair. The data file is the path and
// base name with ".CTL", the index the same with ".IDX"; both are opened for reading
// and writing and shared with every other process (their locks guard the data). A
// block that only reads takes a file it cannot have for writing for reading only.
#include <cstdio>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "support/futil.h"

namespace {

constexpr int16_t open_read = 0x00;
constexpr int16_t open_read_write = 0x02;
constexpr int16_t share_deny_none = 0x40;
constexpr int16_t access_bits = 0x07;
constexpr int path_room = 80;

}  // namespace

// A path that ends in a separator is complete; a host-form path (beginning with '/')
// is completed with '/'. A path too long for the separator is left as it is.
void DRAM_SLASHER(DramFcb* FCB) {
    char* path = FCB->DRAM_PATH;
    int16_t length = FARSTRLEN(path);
    if (length < 2 || length >= path_room - 1) return;
    char last = path[length - 1];
    if (last == '\\' || last == '/') return;
    FARSTRCAT(path, path[0] == '/' ? "/" : "\\");
}

void BUILD_FILENAMES(DramFcb* FCB) {
    DRAM_SLASHER(FCB);
    std::snprintf(FCB->DAT_FILE, sizeof FCB->DAT_FILE, "%.79s%.15s", FCB->DRAM_PATH, FCB->DRAM_FNAME);
    FARSTRCPY(FCB->IDX_FILE, FCB->DAT_FILE);
    FARSTRCAT(FCB->DAT_FILE, ".CTL");
    FARSTRCAT(FCB->IDX_FILE, ".IDX");
}

int16_t O_MODE(int16_t OMD) { return static_cast<int16_t>(OMD | share_deny_none); }

int open_shared(const char* NAME) {
    return dos_open(NAME, static_cast<DosAccess>(O_MODE(open_read_write) & access_bits));
}

int open_pair_file(const DramFcb* FCB, const char* NAME, int16_t* read_only) {
    *read_only = 0;
    int handle = open_shared(NAME);
    if (handle >= 0 || FCB->open_for_reading == 0) return handle;
    handle = dos_open(NAME, static_cast<DosAccess>(O_MODE(open_read) & access_bits));
    if (handle >= 0) *read_only = 1;
    return handle;
}

// A handle opened before the other failed is closed again; REFUSAL names the file
// that failed.
int16_t OPEN_FILES(DramFcb* FCB) {
    int idx = open_pair_file(FCB, FCB->IDX_FILE, &FCB->idx_read_only);
    int dat = idx >= 0 ? open_pair_file(FCB, FCB->DAT_FILE, &FCB->dat_read_only) : -1;
    if (idx < 0 || dat < 0) {
        if (idx >= 0) dos_close(idx);
        FCB->refusal = idx < 0 ? dram_refusal_index_not_opened : dram_refusal_data_not_opened;
        set_index_handle(FCB, -1);
        FCB->DAT_HANDLE = -1;
        return 1;
    }
    set_index_handle(FCB, idx);
    FCB->DAT_HANDLE = dat;
    FCB->DRAM_STATUS = 1;
    return 0;
}

bool refuse_change(DramFcb* FCB) {
    if (FCB->dat_read_only == 0 && FCB->idx_read_only == 0) return false;
    FCB->refusal = dram_refusal_read_only;
    return true;
}

// A new pair never replaces existing files (create-new). Should a file not be made,
// or not written whole, the files this create made are removed again.
int16_t DRAM_CREATE(DramFcb* FCB, int16_t) {
    if (FCB->DRAM_STATUS != 0) return 2;
    BUILD_FILENAMES(FCB);
    int dat = dos_create_new(FCB->DAT_FILE);
    if (dat < 0) return 2;
    int idx = dos_create_new(FCB->IDX_FILE);
    if (idx < 0) {
        dos_close(dat);
        dos_delete(FCB->DAT_FILE);
        return 2;
    }
    FCB->DAT_HANDLE = dat;
    FCB->IDX_HANDLE = idx;
    bool whole = write_empty_table(idx, BEGIN_PRIME);
    *FCB->IDX_REC = IDX_RECORD{};
    FARMEMSET(FCB->DAT_REC, 0, FCB->DAT_RECSIZE);
    if (WRITEFILE(dat, FCB->DAT_REC, FCB->DAT_RECSIZE) != FCB->DAT_RECSIZE) whole = false;
    if (CLOSEFILE(idx, FCB->IDX_FILE) != 0) whole = false;
    if (CLOSEFILE(dat, FCB->DAT_FILE) != 0) whole = false;
    if (!whole) {
        dos_delete(FCB->DAT_FILE);
        dos_delete(FCB->IDX_FILE);
        FCB->IDX_HANDLE = FCB->DAT_HANDLE = -1;
        return 2;
    }
    return OPEN_FILES(FCB);
}

int16_t DRAM_OPEN(DramFcb* FCB, int16_t) {
    if (FCB->DRAM_STATUS != 0) return 3;
    BUILD_FILENAMES(FCB);
    return OPEN_FILES(FCB);
}

int16_t DRAM_CLOSE(DramFcb* FCB, int16_t) {
    if (FCB->DRAM_STATUS == 0) return 4;
    UNLOCK_IDX(FCB);
    UNLOCK_DAT(FCB);
    dos_close(FCB->DAT_HANDLE);
    if (FCB->IDX_HANDLE >= 0) dos_close(FCB->IDX_HANDLE);
    set_index_handle(FCB, -1);
    FCB->DAT_HANDLE = -1;
    FCB->dat_read_only = FCB->idx_read_only = 0;
    FCB->DRAM_STATUS = 0;
    return 0;
}
