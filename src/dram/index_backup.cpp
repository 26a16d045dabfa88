// The swap at the end of a rebuild: the old .BAK goes, the index becomes the .BAK
// and the temporary .NDX becomes the index, in this order and without a command
// interpreter.
#include <cstdio>

#include "dram/dram_internal.h"
#include "platform/dos_directory.h"

void BACKUP_IDX(DRAM_FCB* FCB) {
    char fn[FILE_NAME_SIZE];
    DRAM_SLASHER(FCB);
    std::snprintf(fn, sizeof fn, "%.79s%.15s", FCB->DRAM_PATH, FCB->DRAM_FNAME);
    std::string name(fn);
    DOS_SWAP_INDEX(name + ".IDX", name + ".NDX", name + ".BAK");
}
