// Deleting and restoring records: two flags flipped in place.
#include "dram/dram_fixture.h"

namespace {

class RecordDelete : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        CREATE_PAIR();
        ASSERT_EQ(ADD_USER(fcb, "Sam Sample", 5), 0);
        slot = HASH_OF("SAM SAMPLE") % 503;
    }
    int16_t RUN(int16_t code, const std::string& name) {
        SET_KEY(fcb, name);
        return DRAM(code, fcb);
    }
    uint8_t RECORD_FLAG() const { return static_cast<uint8_t>(DATA()[512]); }
    uint16_t slot = 0;
};

TEST_F(RecordDelete, DeleteAndUndeleteFlipBothFlags) {
    EXPECT_EQ(RUN(DRAM_CODE_DELETE, "sam sample"), 0);
    EXPECT_EQ(RECORD_FLAG(), 1);
    // The entry's image: deleted 1, re-used 0, the hash, record 1.
    const uint16_t hash = HASH_OF("SAM SAMPLE");
    EXPECT_EQ(SLOT(INDEX(), slot), std::string("\x01\x00", 2) + static_cast<char>(hash & 0xFF) +
                                       static_cast<char>(hash >> 8) + std::string("\x01\x00", 2));
    EXPECT_EQ(fcb->USER_REC[USER_DELETED], 1);
    EXPECT_EQ(READ_USER(fcb, "Sam Sample"), 1);
    EXPECT_EQ(RUN(DRAM_CODE_DELETE, "SAM SAMPLE"), 0) << "deleting again";
    EXPECT_EQ(RUN(DRAM_CODE_UNDELETE, "Sam Sample"), 0);
    EXPECT_EQ(RECORD_FLAG(), 0);
    EXPECT_EQ(SLOT(INDEX(), slot), ENTRY(0, 0, HASH_OF("SAM SAMPLE"), 1));
    EXPECT_EQ(READ_USER(fcb, "Sam Sample"), 0);
    EXPECT_EQ(GET_U32(fcb->USER_REC + USER_CALLER_NO), 5u);
}

int writes = 0;
long COUNT_WRITES(int handle, const void* buffer, unsigned count) {
    ++writes;
    return DOS_RAW_WRITE(handle, buffer, count);
}

TEST_F(RecordDelete, UndeletingALiveRecordWritesNothing) {
    writes = 0;
    DOS_SEAM.raw_write = COUNT_WRITES;
    EXPECT_EQ(RUN(DRAM_CODE_UNDELETE, "sam sample"), 0);
    EXPECT_EQ(writes, 0);
}

TEST_F(RecordDelete, BannedRecordIsRefusedUntilTheFlagIsCleared) {
    write_file(CTL(), DATA().replace(512 + 70, 1, "\x01"));
    std::string idx = INDEX();
    EXPECT_EQ(RUN(DRAM_CODE_DELETE, "sam sample"), 1);
    EXPECT_EQ(RECORD_FLAG(), 0);
    EXPECT_EQ(INDEX(), idx);
    write_file(CTL(), DATA().replace(512 + 70, 1, std::string(1, '\0')));
    EXPECT_EQ(RUN(DRAM_CODE_DELETE, "sam sample"), 0);
}

TEST_F(RecordDelete, UnknownNameAnswersMinusOne) {
    EXPECT_EQ(RUN(DRAM_CODE_DELETE, "nobody"), -1);
    EXPECT_EQ(RUN(DRAM_CODE_UNDELETE, "nobody"), -1);
}

}  // namespace
