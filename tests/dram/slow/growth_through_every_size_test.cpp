// A pair that grows from its first table through every size to the largest, one add
// at a time, and keeps every record findable on the way.
#include "dram/dram_fixture.h"

namespace {

using GrowthThroughEverySize = PairTest;

TEST_F(GrowthThroughEverySize, EachGrowthAtTheAddThatPassesThreeQuarters) {
    create_pair();
    // The count at which each size gives way to the next: size * 3 / 4 + 1.
    const struct {
        int count;
        uint16_t slots;
    } steps[] = {{378, 2017}, {1513, 4127}, {3096, 8123}, {6093, 16127}, {12096, 32749}, {24562, 65521}};
    uint16_t slots = 503;
    int n = 0;
    for (const auto& step : steps) {
        for (++n; n < step.count; ++n) {
            ASSERT_EQ(add_user(fcb, "User " + std::to_string(n), 0, dram_code_add_append), 0) << n;
            ASSERT_EQ(index_slots(fcb->IDX_HANDLE), slots) << n;
        }
        ASSERT_EQ(add_user(fcb, "User " + std::to_string(n), 0, dram_code_add_append), 0) << n;
        slots = step.slots;
        ASSERT_EQ(slot_count(), slots) << n;
        EXPECT_EQ(file_size(idx_path()), (static_cast<long>(slots) + 1) * 6);
        EXPECT_EQ(count(), n);
    }
    for (int k = 1; k <= n; ++k) ASSERT_EQ(read_user(fcb, "user " + std::to_string(k)), 0) << k;
    // The largest table is not grown again; it goes on filling.
    ASSERT_EQ(add_user(fcb, "One more", 0, dram_code_add_append), 0);
    ASSERT_EQ(add_user(fcb, "And another"), 0);
    EXPECT_EQ(slot_count(), 65521);
    EXPECT_EQ(read_user(fcb, "and another"), 0);
}

}  // namespace
