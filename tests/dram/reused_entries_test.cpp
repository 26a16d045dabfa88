// Re-used entries are markers: a record that went back to its old key must not be
// reached through its old entry by any operation, or a name can become impossible
// to add again.
#include "dram/dram_fixture.h"

namespace {

using ReUsedEntries = PairTest;

int16_t RUN(DRAM_FCB* fcb, int16_t code, const std::string& name) {
    SET_KEY(fcb, name);
    return DRAM(code, fcb);
}

// Add A; delete A; add B (A's record, A's entry a marker); delete B; add A (A's
// record again); delete A. The delete must flag the live entry of A, not the marker.
TEST_F(ReUsedEntries, NameDeletedAfterItsRecordCameBackCanBeAddedAgain) {
    CREATE_PAIR();
    const std::string a = "abc";
    const std::string b = "xyz";
    ASSERT_NE(HASH_OF("XYZ") % 503, HASH_OF("ABC") % 503);
    ASSERT_EQ(ADD_USER(fcb, a), 0);
    ASSERT_EQ(RUN(fcb, DRAM_CODE_DELETE, a), 0);
    ASSERT_EQ(ADD_USER(fcb, b), 0);
    ASSERT_EQ(RUN(fcb, DRAM_CODE_DELETE, b), 0);
    ASSERT_EQ(ADD_USER(fcb, a), 0);
    ASSERT_EQ(RUN(fcb, DRAM_CODE_DELETE, a), 0);
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(1, 1, 0x3994, 1)) << "the marker is left as it was";
    EXPECT_EQ(SLOT(INDEX(), 210), ENTRY(1, 0, 0x3994, 1)) << "the live entry is deleted";
    EXPECT_EQ(READ_USER(fcb, a), 1);

    EXPECT_EQ(RUN(fcb, DRAM_CODE_UNDELETE, a), 0);
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(1, 1, 0x3994, 1));
    EXPECT_EQ(SLOT(INDEX(), 210), ENTRY(0, 0, 0x3994, 1));
    EXPECT_EQ(READ_USER(fcb, a), 0);
    ASSERT_EQ(RUN(fcb, DRAM_CODE_DELETE, a), 0);
    EXPECT_EQ(ADD_USER(fcb, a, 7), 0);
    EXPECT_EQ(READ_USER(fcb, a), 0);
    EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), 0);
    EXPECT_EQ(READ_USER(fcb, a), 0);
    EXPECT_EQ(GET_U32(fcb->USER_REC + USER_CALLER_NO), 7u);
}

// An entry marked re-used whose record still holds the name, with no entry of its
// own for that record, is not the name's: delete and undelete pass over it.
TEST_F(ReUsedEntries, DeleteAndUndeletePassOverAMarker) {
    std::string idx = EMPTY_INDEX(503, 1);
    PUT_SLOT(&idx, 153, ENTRY(1, 1, 0x3994, 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("abc", 0, 1), idx);
    const std::string data = DATA();
    EXPECT_EQ(RUN(fcb, DRAM_CODE_UNDELETE, "abc"), -1);
    EXPECT_EQ(RUN(fcb, DRAM_CODE_DELETE, "abc"), -1);
    EXPECT_EQ(INDEX(), idx);
    EXPECT_EQ(DATA(), data);
}

}  // namespace
