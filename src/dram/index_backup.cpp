// The swap at the end of a rebuild: the old .BAK goes, the index becomes the .BAK
// and the temporary .NDX becomes the index, in this order and without a command
// interpreter.

#include "dram/dram_internal.h"
#include "platform/dos_directory.h"

void BACKUP_IDX(DramFcb* FCB) {
    const std::string name = pair_stem(FCB);
    dos_swap_index(name + ".IDX", name + ".NDX", name + ".BAK");
}
