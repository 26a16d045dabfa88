// The swap at the end of a rebuild: the old .BAK goes, the index becomes the .BAK
// and the temporary .NDX becomes the index, in this order and without a command
// interpreter.

#include "dram/dram_internal.h"
#include "platform/dos_directory.h"

void BACKUP_IDX(DRAM_FCB* FCB) {
    const std::string name = PAIR_STEM(FCB);
    DOS_SWAP_INDEX(name + ".IDX", name + ".NDX", name + ".BAK");
}
