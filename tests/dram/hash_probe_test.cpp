// The key hash and the probe sequence, which every program sharing the files must
// compute alike.
#include "dram/dram_fixture.h"
#include "support/crc.h"

namespace {

TEST(KeyHash, KnownAnswers) {
    struct {
        const char* key;
        uint16_t hash;
    } cases[] = {{"123456789", 0x31C3}, {"abc", 0x3994}, {"ABC", 0x3994}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(hash_of(c.key), c.hash) << c.key;
}

// The hash is the register of the CRC step routine after the key and two zero bytes:
// every byte value, at the start and after others.
TEST(KeyHash, IsTheStepRoutinesRegister) {
    const auto stepped = [](const std::string& key) {
        CrcRegister reg{0, 0};
        for (char c : key) CCITT_CRC_CALC(reg, static_cast<uint8_t>(c));
        CCITT_CRC_CALC(reg, 0);
        CCITT_CRC_CALC(reg, 0);
        return reg.hi;
    };
    for (int b = 1; b < 256; ++b) {
        for (const std::string& key : {std::string(1, static_cast<char>(b)), "CALLER " + std::string(1, static_cast<char>(b)) + " X"}) {
            EXPECT_EQ(key_hash(key.c_str()), stepped(key)) << b;
        }
    }
}

TEST(KeyHash, UpperCasesTheKeyInPlaceOnlyForAToZ) {
    DramFcb* fcb = ALLOCATE_FCB();
    set_key(fcb, "sam s\x82mple");
    CRC_CALC(fcb);
    EXPECT_STREQ(fcb->STRING_KEY, "SAM S\x82MPLE");
    RELEASE_FCB(fcb);
}

// The first COUNT slots of the probe for HASH in a table of SLOTS, which ends in PROBE.
std::vector<uint16_t> slots_of(uint16_t hash, uint16_t slots, int count, HashProbe& probe) {
    probe.HASH_CRC = hash;
    probe.HASH_MAX = slots;
    START_HASH(probe);
    std::vector<uint16_t> visited{probe.HASH_VALUE};
    while (static_cast<int>(visited.size()) < count && NEXT_HASH(probe) == 1) visited.push_back(probe.HASH_VALUE);
    return visited;
}

std::vector<uint16_t> probe(uint16_t hash, uint16_t slots, int count) {
    HashProbe probe{};
    return slots_of(hash, slots, count, probe);
}

TEST(ProbeSequence, AbcIn503SlotsStartsAt153AndStepsBy57) {
    HashProbe probe{};
    EXPECT_EQ(slots_of(14740, 503, 5, probe), (std::vector<uint16_t>{153, 210, 267, 324, 381}));
    EXPECT_EQ(probe.DELTA_HASH, 57);
}

TEST(ProbeSequence, HighByteZeroStepsByOne) {
    EXPECT_EQ(probe(0x0042, 503, 3), (std::vector<uint16_t>{66, 67, 68}));
}

TEST(ProbeSequence, VisitsEverySlotOfAPrimeTableOnce) {
    std::vector<uint16_t> visited = probe(14740, 503, 100000);
    EXPECT_EQ(visited.size(), 503u);
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(std::unique(visited.begin(), visited.end()), visited.end());
}

TEST(ProbeSequence, LargestTableLosesTheCarryOfTheSixteenBitSum) {
    // 65500 + 255 is 65755: 219 after the 16-bit wrap, not 65755 mod 65521 = 234.
    EXPECT_EQ(probe(65500, 65521, 2), (std::vector<uint16_t>{65500, 219}));
}

TEST(ProbeSequence, EndsAfterAsManySlotsAsTheTableHas) {
    // At 65521 slots a sequence may never come back to its first slot.
    EXPECT_EQ(probe(65500, 65521, 200000).size(), 65521u);
}

}  // namespace
