// Naming, opening, creating and closing a file pair. The data file is the path and
// base name with ".CTL", the index the same with ".IDX"; both are opened for reading
// and writing and shared with every other process (their locks guard the data). A
// block that only reads takes a file it cannot have for writing for reading only.
#include <cstdio>

#include "dram/dram_internal.h"
#include "platform/dos_file.h"
#include "support/futil.h"

namespace {

constexpr int16_t OPEN_READ = 0x00;
constexpr int16_t OPEN_READ_WRITE = 0x02;
constexpr int16_t SHARE_DENY_NONE = 0x40;
constexpr int16_t ACCESS_BITS = 0x07;
constexpr int PATH_ROOM = 80;

}  // namespace

// A path that ends in a separator is complete; a host-form path (beginning with '/')
// is completed with '/'. A path too long for the separator is left as it is.
void DRAM_SLASHER(DRAM_FCB* FCB) {
    char* path = FCB->DRAM_PATH;
    int16_t length = FARSTRLEN(path);
    if (length < 2 || length >= PATH_ROOM - 1) return;
    char last = path[length - 1];
    if (last == '\\' || last == '/') return;
    FARSTRCAT(path, path[0] == '/' ? "/" : "\\");
}

void BUILD_FILENAMES(DRAM_FCB* FCB) {
    DRAM_SLASHER(FCB);
    std::snprintf(FCB->DAT_FILE, sizeof FCB->DAT_FILE, "%.79s%.15s", FCB->DRAM_PATH, FCB->DRAM_FNAME);
    FARSTRCPY(FCB->IDX_FILE, FCB->DAT_FILE);
    FARSTRCAT(FCB->DAT_FILE, ".CTL");
    FARSTRCAT(FCB->IDX_FILE, ".IDX");
}

int16_t O_MODE(int16_t OMD) { return static_cast<int16_t>(OMD | SHARE_DENY_NONE); }

int OPEN_SHARED(const char* NAME) {
    return DOS_OPEN(NAME, static_cast<DOS_ACCESS>(O_MODE(OPEN_READ_WRITE) & ACCESS_BITS));
}

int OPEN_PAIR_FILE(const DRAM_FCB* FCB, const char* NAME, int16_t* READ_ONLY) {
    *READ_ONLY = 0;
    int handle = OPEN_SHARED(NAME);
    if (handle >= 0 || FCB->OPEN_FOR_READING == 0) return handle;
    handle = DOS_OPEN(NAME, static_cast<DOS_ACCESS>(O_MODE(OPEN_READ) & ACCESS_BITS));
    if (handle >= 0) *READ_ONLY = 1;
    return handle;
}

// A handle opened before the other failed is closed again; REFUSAL names the file
// that failed.
int16_t OPEN_FILES(DRAM_FCB* FCB) {
    int idx = OPEN_PAIR_FILE(FCB, FCB->IDX_FILE, &FCB->IDX_READ_ONLY);
    int dat = idx >= 0 ? OPEN_PAIR_FILE(FCB, FCB->DAT_FILE, &FCB->DAT_READ_ONLY) : -1;
    if (idx < 0 || dat < 0) {
        if (idx >= 0) DOS_CLOSE(idx);
        FCB->REFUSAL = idx < 0 ? DRAM_REFUSAL_INDEX_NOT_OPENED : DRAM_REFUSAL_DATA_NOT_OPENED;
        SET_INDEX_HANDLE(FCB, -1);
        FCB->DAT_HANDLE = -1;
        return 1;
    }
    SET_INDEX_HANDLE(FCB, idx);
    FCB->DAT_HANDLE = dat;
    FCB->DRAM_STATUS = 1;
    return 0;
}

bool REFUSE_CHANGE(DRAM_FCB* FCB) {
    if (FCB->DAT_READ_ONLY == 0 && FCB->IDX_READ_ONLY == 0) return false;
    FCB->REFUSAL = DRAM_REFUSAL_READ_ONLY;
    return true;
}

// A new pair never replaces existing files (create-new). Should a file not be made,
// or not written whole, the files this create made are removed again.
int16_t DRAM_CREATE(DRAM_FCB* FCB, int16_t) {
    if (FCB->DRAM_STATUS != 0) return 2;
    BUILD_FILENAMES(FCB);
    int dat = DOS_CREATE_NEW(FCB->DAT_FILE);
    if (dat < 0) return 2;
    int idx = DOS_CREATE_NEW(FCB->IDX_FILE);
    if (idx < 0) {
        DOS_CLOSE(dat);
        DOS_DELETE(FCB->DAT_FILE);
        return 2;
    }
    FCB->DAT_HANDLE = dat;
    FCB->IDX_HANDLE = idx;
    bool whole = WRITE_EMPTY_TABLE(idx, BEGIN_PRIME);
    *FCB->IDX_REC = IDX_RECORD{};
    FARMEMSET(FCB->DAT_REC, 0, FCB->DAT_RECSIZE);
    if (WRITEFILE(dat, FCB->DAT_REC, FCB->DAT_RECSIZE) != FCB->DAT_RECSIZE) whole = false;
    if (CLOSEFILE(idx, FCB->IDX_FILE) != 0) whole = false;
    if (CLOSEFILE(dat, FCB->DAT_FILE) != 0) whole = false;
    if (!whole) {
        DOS_DELETE(FCB->DAT_FILE);
        DOS_DELETE(FCB->IDX_FILE);
        FCB->IDX_HANDLE = FCB->DAT_HANDLE = -1;
        return 2;
    }
    return OPEN_FILES(FCB);
}

int16_t DRAM_OPEN(DRAM_FCB* FCB, int16_t) {
    if (FCB->DRAM_STATUS != 0) return 3;
    BUILD_FILENAMES(FCB);
    return OPEN_FILES(FCB);
}

int16_t DRAM_CLOSE(DRAM_FCB* FCB, int16_t) {
    if (FCB->DRAM_STATUS == 0) return 4;
    UNLOCK_IDX(FCB);
    UNLOCK_DAT(FCB);
    DOS_CLOSE(FCB->DAT_HANDLE);
    if (FCB->IDX_HANDLE >= 0) DOS_CLOSE(FCB->IDX_HANDLE);
    SET_INDEX_HANDLE(FCB, -1);
    FCB->DAT_HANDLE = -1;
    FCB->DAT_READ_ONLY = FCB->IDX_READ_ONLY = 0;
    FCB->DRAM_STATUS = 0;
    return 0;
}
