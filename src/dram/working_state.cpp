// The working state that every block shares.
#include "dram/dram_internal.h"

uint8_t DAT_REC[DAT_REC_SIZE];
char DAT_FILE[FILE_NAME_SIZE];
char IDX_FILE[FILE_NAME_SIZE];

uint16_t HASH_CRC;
uint16_t HASH_MAX;
uint16_t HASH_VALUE;
uint16_t HASH_FIRST;
uint16_t DELTA_HASH;
uint16_t SEARCH;
uint32_t HASH_VISITED;

const uint16_t PRIME[PRIME_COUNT] = {503, 2017, 4127, 8123, 16127, 32749, 65521};
