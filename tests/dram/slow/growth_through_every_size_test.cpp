// A pair that grows from its first table through every size to the largest, one add
// at a time, and keeps every record findable on the way.
#include "dram/dram_fixture.h"

namespace {

using GrowthThroughEverySize = PairTest;

TEST_F(GrowthThroughEverySize, EachGrowthAtTheAddThatPassesThreeQuarters) {
    CREATE_PAIR();
    // The count at which each size gives way to the next: size * 3 / 4 + 1.
    const struct {
        int COUNT;
        uint16_t SLOTS;
    } steps[] = {{378, 2017}, {1513, 4127}, {3096, 8123}, {6093, 16127}, {12096, 32749}, {24562, 65521}};
    uint16_t slots = 503;
    int n = 0;
    for (const auto& step : steps) {
        for (++n; n < step.COUNT; ++n) {
            ASSERT_EQ(ADD_USER(fcb, "User " + std::to_string(n), 0, DRAM_CODE_ADD_APPEND), 0) << n;
            ASSERT_EQ(INDEX_SLOTS(fcb->IDX_HANDLE), slots) << n;
        }
        ASSERT_EQ(ADD_USER(fcb, "User " + std::to_string(n), 0, DRAM_CODE_ADD_APPEND), 0) << n;
        slots = step.SLOTS;
        ASSERT_EQ(SLOTS(), slots) << n;
        EXPECT_EQ(FILE_SIZE(IDX()), (static_cast<long>(slots) + 1) * 6);
        EXPECT_EQ(COUNT(), n);
    }
    for (int k = 1; k <= n; ++k) ASSERT_EQ(READ_USER(fcb, "user " + std::to_string(k)), 0) << k;
    // The largest table is not grown again; it goes on filling.
    ASSERT_EQ(ADD_USER(fcb, "One more", 0, DRAM_CODE_ADD_APPEND), 0);
    ASSERT_EQ(ADD_USER(fcb, "And another"), 0);
    EXPECT_EQ(SLOTS(), 65521);
    EXPECT_EQ(READ_USER(fcb, "and another"), 0);
}

}  // namespace
