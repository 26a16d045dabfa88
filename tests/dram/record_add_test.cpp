// Adding records: placement, reuse of deleted space, refusals and the growth point.
#include "dram/dram_fixture.h"

namespace {

using RecordAdd = PairTest;

TEST_F(RecordAdd, AbcInANewPairGoesToRecordOneAndSlot153) {
    CREATE_PAIR();
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    std::string idx = INDEX();
    EXPECT_EQ(idx.substr(924, 6), ENTRY(0, 0, 0x3994, 1));
    EXPECT_EQ(idx.substr(924, 6), std::string("\x00\x00\x94\x39\x01\x00", 6));
    EXPECT_EQ(idx.substr(0, 6), std::string("\x00\x00\x01\x00\x00\x00", 6));
    std::string expected_rest = std::string(3024, '\0');
    expected_rest.replace(0, 6, idx.substr(0, 6));
    expected_rest.replace(924, 6, idx.substr(924, 6));
    EXPECT_EQ(idx, expected_rest) << "nothing else of the index changes";
    std::string data = DATA();
    ASSERT_EQ(data.size(), 1024u);
    EXPECT_EQ(data.substr(512), USER_IMAGE("abc"));
    EXPECT_EQ(GET_U32(reinterpret_cast<const uint8_t*>(data.data()) + 512 + 188), 14740u);
    EXPECT_EQ(SLOTS(), 503);
}

TEST_F(RecordAdd, ProbeTakesTheFirstEmptySlotOfTheSequence) {
    std::string idx = EMPTY_INDEX(503, 2);
    PUT_SLOT(&idx, 153, ENTRY(0, 0, 1, 1));
    PUT_SLOT(&idx, 210, ENTRY(0, 0, 2, 2));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("x") + USER_IMAGE("y"), idx);
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(SLOT(INDEX(), 267), ENTRY(0, 0, 0x3994, 3));
    EXPECT_EQ(COUNT(), 3);
}

TEST_F(RecordAdd, LiveDuplicateLeavesBothFilesUnchanged) {
    CREATE_PAIR();
    ASSERT_EQ(ADD_USER(fcb, "Sam Sample", 1), 0);
    std::string idx = INDEX();
    std::string data = DATA();
    EXPECT_EQ(ADD_USER(fcb, "SAM SAMPLE", 2), -1);
    EXPECT_EQ(ADD_USER(fcb, "sam sample", 2, DRAM_CODE_ADD_APPEND), -1);
    EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_KEY_HELD);
    EXPECT_EQ(INDEX(), idx);
    EXPECT_EQ(DATA(), data);
}

TEST_F(RecordAdd, DeletedRecordOfTheSameKeyIsReplacedInPlace) {
    CREATE_PAIR();
    ASSERT_EQ(ADD_USER(fcb, "first"), 0);
    ASSERT_EQ(ADD_USER(fcb, "Sam", 1), 0);
    SET_KEY(fcb, "Sam");
    ASSERT_EQ(DRAM(DRAM_CODE_DELETE, fcb), 0);
    uint16_t slot = HASH_OF("SAM") % 503;
    for (int16_t code : {DRAM_CODE_ADD_APPEND, DRAM_CODE_ADD}) {
        ASSERT_EQ(ADD_USER(fcb, "sam", 9, code), 0);
        EXPECT_EQ(SLOT(INDEX(), slot), ENTRY(0, 0, HASH_OF("SAM"), 2)) << code;
        EXPECT_EQ(COUNT(), 2);
        EXPECT_EQ(DATA().size(), 3u * 512);
        EXPECT_EQ(DATA().substr(1024 + USER_NAME, 4), std::string("sam\0", 4));
        SET_KEY(fcb, "sam");
        ASSERT_EQ(DRAM(DRAM_CODE_DELETE, fcb), 0);
    }
}

// Record 1 goes from abc to xyz through the scan and back to abc: the first entry
// of abc stays in place as a re-used marker in front of the live one, and a second
// add of abc must meet the live entry, not overwrite the record through the marker.
TEST_F(RecordAdd, ReUsedEntryOfTheSameKeyDoesNotHideALiveDuplicate) {
    CREATE_PAIR();
    ASSERT_NE(HASH_OF("XYZ") % 503, 153) << "xyz must lie off the sequence of abc";
    for (const char* name : {"abc", "xyz"}) {
        ASSERT_EQ(ADD_USER(fcb, name), 0);
        SET_KEY(fcb, name);
        ASSERT_EQ(DRAM(DRAM_CODE_DELETE, fcb), 0);
    }
    ASSERT_EQ(ADD_USER(fcb, "abc", 2), 0);
    ASSERT_EQ(SLOT(INDEX(), 153), std::string("\x01\x01\x94\x39\x01\x00", 6)) << "re-used";
    ASSERT_EQ(SLOT(INDEX(), 210), ENTRY(0, 0, 0x3994, 1));
    std::string idx = INDEX();
    std::string data = DATA();
    for (int16_t code : {DRAM_CODE_ADD, DRAM_CODE_ADD_APPEND}) {
        EXPECT_EQ(ADD_USER(fcb, "ABC", 3, code), -1) << code;
        EXPECT_TRUE(INDEX() == idx);
        EXPECT_TRUE(DATA() == data) << "the live record of abc is overwritten";
    }
}

// A pair with one deleted record (Old, record 1) off the new key's sequence.
class DeletedElsewhere : public RecordAdd {
protected:
    void SetUp() override {
        RecordAdd::SetUp();
        CREATE_PAIR();
        ASSERT_EQ(ADD_USER(fcb, "Old"), 0);
        SET_KEY(fcb, "Old");
        ASSERT_EQ(DRAM(DRAM_CODE_DELETE, fcb), 0);
        old_slot = HASH_OF("OLD") % 503;
        ASSERT_NE(old_slot, 153) << "Old must lie off the sequence of abc";
    }
    uint16_t old_slot = 0;
};

TEST_F(DeletedElsewhere, AddTakesItsSpaceAndMarksItReUsed) {
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    std::string idx = INDEX();
    EXPECT_EQ(SLOT(idx, old_slot), ENTRY(1, 1, HASH_OF("OLD"), 1));
    EXPECT_EQ(SLOT(idx, 153), ENTRY(0, 0, 0x3994, 1));
    EXPECT_EQ(COUNT(), 1);
    EXPECT_EQ(DATA().size(), 1024u);
    EXPECT_EQ(READ_USER(fcb, "abc"), 0);
    EXPECT_EQ(READ_USER(fcb, "old"), -1) << "its record now holds abc";
}

TEST_F(DeletedElsewhere, AppendGoesToTheEnd) {
    ASSERT_EQ(ADD_USER(fcb, "abc", 0, DRAM_CODE_ADD_APPEND), 0);
    EXPECT_EQ(SLOT(INDEX(), old_slot), ENTRY(1, 0, HASH_OF("OLD"), 1));
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(0, 0, 0x3994, 2));
    EXPECT_EQ(COUNT(), 2);
    EXPECT_EQ(READ_USER(fcb, "old"), 1);
}

TEST_F(RecordAdd, DeletedEntryOnTheSequenceIsReusedEvenWithAppend) {
    // Slot 153 holds a deleted entry of another hash: the probe remembers it and
    // stops at the empty slot 210.
    std::string idx = EMPTY_INDEX(503, 1);
    PUT_SLOT(&idx, 153, ENTRY(1, 0, 77, 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("x", 0, 1), idx);
    ASSERT_EQ(ADD_USER(fcb, "abc", 0, DRAM_CODE_ADD_APPEND), 0);
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(0, 0, 0x3994, 1));
    EXPECT_EQ(SLOT(INDEX(), 210), ENTRY(0, 0, 0, 0));
    EXPECT_EQ(COUNT(), 1);
    EXPECT_EQ(DATA().size(), 1024u);
}

TEST_F(RecordAdd, ScanFindsADeletedEntryInTheLastSlot) {
    std::string idx = EMPTY_INDEX(503, 1);
    PUT_SLOT(&idx, 502, ENTRY(1, 0, 77, 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("x", 0, 1), idx);
    EXPECT_EQ(SRCH_DEL(fcb), 512u);
    EXPECT_EQ(SLOT(INDEX(), 502), ENTRY(1, 1, 77, 1));
    // Once the add has filed its own entry for the record, the re-used entry is not
    // given again.
    idx = INDEX();
    PUT_SLOT(&idx, 10, ENTRY(0, 0, 88, 1));
    write_file(IDX(), idx);
    EXPECT_EQ(SRCH_DEL(fcb), 0u) << "a re-used entry is not given twice";
}

// An add killed after it marked a deleted entry re-used and before it filed its own
// left that record to no one: the next add that finds no deleted space takes it.
TEST_F(RecordAdd, RecordThatAKilledAddLeftToNoOneIsTakenBack) {
    std::string idx = EMPTY_INDEX(503, 2);
    PUT_SLOT(&idx, 7, ENTRY(1, 1, 77, 1));   // re-used, owned by no entry
    PUT_SLOT(&idx, 9, ENTRY(0, 0, 99, 2));   // a live user
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("dead", 0, 1) + USER_IMAGE("live"), idx);
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(SLOT(INDEX(), 7), ENTRY(1, 1, 77, 1));
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(0, 0, 0x3994, 1));
    EXPECT_EQ(COUNT(), 2) << "no record was appended";
    EXPECT_EQ(DATA().size(), 3u * 512);
    EXPECT_EQ(READ_USER(fcb, "abc"), 0);
}

TEST_F(RecordAdd, RecordAddedAsDeletedGetsADeletedEntry) {
    CREATE_PAIR();
    SET_USER(fcb, "abc", 0, 1);
    ASSERT_EQ(DRAM(DRAM_CODE_ADD, fcb), 0);
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(1, 0, 0x3994, 1));
}

TEST_F(RecordAdd, FullTableRefusesAndWritesNothing) {
    std::string idx = EMPTY_INDEX(503, 10);
    for (uint16_t s = 0; s < 503; ++s) PUT_SLOT(&idx, s, ENTRY(0, 0, 1, 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("x"), idx);
    EXPECT_EQ(ADD_USER(fcb, "abc"), -1);
    EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_INDEX_FULL);
    EXPECT_EQ(INDEX(), idx);
    EXPECT_EQ(DATA().size(), 1024u);
}

TEST_F(RecordAdd, NoRecordNumberBeyond65535) {
    std::string idx = EMPTY_INDEX(503, 0);
    write_file(IDX(), idx);
    write_file(CTL(), "");
    ASSERT_EQ(truncate(CTL().c_str(), 65536L * 512), 0);
    ASSERT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 0);
    EXPECT_EQ(ADD_USER(fcb, "abc"), -1);
    EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_DATA_FULL);
    EXPECT_EQ(INDEX(), idx);
    EXPECT_EQ(FILE_SIZE(CTL()), 65536L * 512);
    ASSERT_EQ(truncate(CTL().c_str(), 65535L * 512), 0);
    EXPECT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_NONE);
    EXPECT_EQ(SLOT(INDEX(), 153), ENTRY(0, 0, 0x3994, 65535));
}

TEST_F(RecordAdd, GrowthAtTheAddThatPassesThreeQuarters) {
    std::string idx = EMPTY_INDEX(503, 376);
    OPEN_PAIR(std::string(512, '\0'), idx);
    ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
    EXPECT_EQ(COUNT(), 377);
    EXPECT_EQ(SLOTS(), 503);
    ASSERT_EQ(ADD_USER(fcb, "def"), 0);
    EXPECT_EQ(COUNT(), 378);
    EXPECT_EQ(SLOTS(), 2017);
    EXPECT_EQ(READ_USER(fcb, "abc"), 0);
    EXPECT_EQ(READ_USER(fcb, "def"), 0);
}

TEST_F(RecordAdd, GrowthAtThe378thAddOfANewPair) {
    CREATE_PAIR();
    for (int n = 1; n <= 377; ++n) ASSERT_EQ(ADD_USER(fcb, "User " + std::to_string(n)), 0);
    EXPECT_EQ(SLOTS(), 503);
    ASSERT_EQ(ADD_USER(fcb, "User 378"), 0);
    EXPECT_EQ(SLOTS(), 2017);
    EXPECT_EQ(INDEX().size(), 2018u * 6);
    for (int n = 1; n <= 378; ++n) EXPECT_EQ(READ_USER(fcb, "user " + std::to_string(n)), 0) << n;
}

long FAIL_SECOND_WRITE(int handle, const void* buffer, unsigned count) {
    static int writes = 0;
    if (++writes == 2) return 0;
    return DOS_RAW_WRITE(handle, buffer, count);
}

TEST_F(RecordAdd, AppendedRecordWithoutItsEntryIsCutOffAgain) {
    CREATE_PAIR();
    std::string idx = INDEX();
    DOS_SEAM.raw_write = FAIL_SECOND_WRITE;   // the record is written, then its entry fails
    EXPECT_EQ(ADD_USER(fcb, "abc"), -1);
    EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_NOT_WRITTEN);
    EXPECT_EQ(DATA().size(), 512u);
    EXPECT_EQ(INDEX(), idx);
}

}  // namespace
