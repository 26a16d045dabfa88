// Adding records: placement, reuse of deleted space, refusals and the growth point.
#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

namespace {

using RecordAdd = PairTest;

TEST_F(RecordAdd, AbcInANewPairGoesToRecordOneAndSlot153) {
    create_pair();
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    std::string idx = index_image();
    EXPECT_EQ(idx.substr(924, 6), entry_image(0, 0, 0x3994, 1));
    EXPECT_EQ(idx.substr(924, 6), std::string("\x00\x00\x94\x39\x01\x00", 6));
    EXPECT_EQ(idx.substr(0, 6), std::string("\x00\x00\x01\x00\x00\x00", 6));
    std::string expected_rest = std::string(3024, '\0');
    expected_rest.replace(0, 6, idx.substr(0, 6));
    expected_rest.replace(924, 6, idx.substr(924, 6));
    EXPECT_EQ(idx, expected_rest) << "nothing else of the index changes";
    std::string data = data_image();
    ASSERT_EQ(data.size(), 1024u);
    EXPECT_EQ(data.substr(512), user_image("abc"));
    EXPECT_EQ(get_u32(reinterpret_cast<const uint8_t*>(data.data()) + 512 + 188), 14740u);
    EXPECT_EQ(slot_count(), 503);
}

TEST_F(RecordAdd, ProbeTakesTheFirstEmptySlotOfTheSequence) {
    std::string idx = empty_index(503, 2);
    put_slot(&idx, 153, entry_image(0, 0, 1, 1));
    put_slot(&idx, 210, entry_image(0, 0, 2, 2));
    open_pair(std::string(512, '\0') + user_image("x") + user_image("y"), idx);
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    EXPECT_EQ(slot_image(index_image(), 267), entry_image(0, 0, 0x3994, 3));
    EXPECT_EQ(count(), 3);
}

TEST_F(RecordAdd, LiveDuplicateLeavesBothFilesUnchanged) {
    create_pair();
    ASSERT_EQ(add_user(fcb, "Sam Sample", 1), 0);
    std::string idx = index_image();
    std::string data = data_image();
    EXPECT_EQ(add_user(fcb, "SAM SAMPLE", 2), -1);
    EXPECT_EQ(add_user(fcb, "sam sample", 2, dram_code_add_append), -1);
    EXPECT_EQ(fcb->refusal, dram_refusal_key_held);
    EXPECT_EQ(index_image(), idx);
    EXPECT_EQ(data_image(), data);
}

TEST_F(RecordAdd, DeletedRecordOfTheSameKeyIsReplacedInPlace) {
    create_pair();
    ASSERT_EQ(add_user(fcb, "first"), 0);
    ASSERT_EQ(add_user(fcb, "Sam", 1), 0);
    set_key(fcb, "Sam");
    ASSERT_EQ(DRAM(dram_code_delete, fcb), 0);
    uint16_t slot = hash_of("SAM") % 503;
    for (int16_t code : {dram_code_add_append, dram_code_add}) {
        ASSERT_EQ(add_user(fcb, "sam", 9, code), 0);
        EXPECT_EQ(slot_image(index_image(), slot), entry_image(0, 0, hash_of("SAM"), 2)) << code;
        EXPECT_EQ(count(), 2);
        EXPECT_EQ(data_image().size(), 3u * 512);
        EXPECT_EQ(data_image().substr(1024 + USER_NAME, 4), std::string("sam\0", 4));
        set_key(fcb, "sam");
        ASSERT_EQ(DRAM(dram_code_delete, fcb), 0);
    }
}

// Record 1 goes from abc to xyz through the scan and back to abc: the first entry
// of abc stays in place as a re-used marker in front of the live one, and a second
// add of abc must meet the live entry, not overwrite the record through the marker.
TEST_F(RecordAdd, ReUsedEntryOfTheSameKeyDoesNotHideALiveDuplicate) {
    create_pair();
    ASSERT_NE(hash_of("XYZ") % 503, 153) << "xyz must lie off the sequence of abc";
    for (const char* name : {"abc", "xyz"}) {
        ASSERT_EQ(add_user(fcb, name), 0);
        set_key(fcb, name);
        ASSERT_EQ(DRAM(dram_code_delete, fcb), 0);
    }
    ASSERT_EQ(add_user(fcb, "abc", 2), 0);
    ASSERT_EQ(slot_image(index_image(), 153), std::string("\x01\x01\x94\x39\x01\x00", 6)) << "re-used";
    ASSERT_EQ(slot_image(index_image(), 210), entry_image(0, 0, 0x3994, 1));
    std::string idx = index_image();
    std::string data = data_image();
    for (int16_t code : {dram_code_add, dram_code_add_append}) {
        EXPECT_EQ(add_user(fcb, "ABC", 3, code), -1) << code;
        EXPECT_TRUE(index_image() == idx);
        EXPECT_TRUE(data_image() == data) << "the live record of abc is overwritten";
    }
}

// A pair with one deleted record (Old, record 1) off the new key's sequence.
class DeletedElsewhere : public RecordAdd {
protected:
    void SetUp() override {
        RecordAdd::SetUp();
        create_pair();
        ASSERT_EQ(add_user(fcb, "Old"), 0);
        set_key(fcb, "Old");
        ASSERT_EQ(DRAM(dram_code_delete, fcb), 0);
        old_slot = hash_of("OLD") % 503;
        ASSERT_NE(old_slot, 153) << "Old must lie off the sequence of abc";
    }
    uint16_t old_slot = 0;
};

TEST_F(DeletedElsewhere, AddTakesItsSpaceAndMarksItReUsed) {
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    std::string idx = index_image();
    EXPECT_EQ(slot_image(idx, old_slot), entry_image(1, 1, hash_of("OLD"), 1));
    EXPECT_EQ(slot_image(idx, 153), entry_image(0, 0, 0x3994, 1));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(data_image().size(), 1024u);
    EXPECT_EQ(read_user(fcb, "abc"), 0);
    EXPECT_EQ(read_user(fcb, "old"), -1) << "its record now holds abc";
}

TEST_F(DeletedElsewhere, AppendGoesToTheEnd) {
    ASSERT_EQ(add_user(fcb, "abc", 0, dram_code_add_append), 0);
    EXPECT_EQ(slot_image(index_image(), old_slot), entry_image(1, 0, hash_of("OLD"), 1));
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(0, 0, 0x3994, 2));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(read_user(fcb, "old"), 1);
}

TEST_F(RecordAdd, DeletedEntryOnTheSequenceIsReusedEvenWithAppend) {
    // Slot 153 holds a deleted entry of another hash: the probe remembers it and
    // stops at the empty slot 210.
    std::string idx = empty_index(503, 1);
    put_slot(&idx, 153, entry_image(1, 0, 77, 1));
    open_pair(std::string(512, '\0') + user_image("x", 0, 1), idx);
    ASSERT_EQ(add_user(fcb, "abc", 0, dram_code_add_append), 0);
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(0, 0, 0x3994, 1));
    EXPECT_EQ(slot_image(index_image(), 210), entry_image(0, 0, 0, 0));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(data_image().size(), 1024u);
}

TEST_F(RecordAdd, ScanFindsADeletedEntryInTheLastSlot) {
    std::string idx = empty_index(503, 1);
    put_slot(&idx, 502, entry_image(1, 0, 77, 1));
    open_pair(std::string(512, '\0') + user_image("x", 0, 1), idx);
    EXPECT_EQ(SRCH_DEL(fcb), 512u);
    EXPECT_EQ(slot_image(index_image(), 502), entry_image(1, 1, 77, 1));
    // Once the add has filed its own entry for the record, the re-used entry is not
    // given again.
    idx = index_image();
    put_slot(&idx, 10, entry_image(0, 0, 88, 1));
    write_file(idx_path(), idx);
    EXPECT_EQ(SRCH_DEL(fcb), 0u) << "a re-used entry is not given twice";
}

// The index is scanned block by block (8192 entries a block): the first deleted entry
// in slot order is still the one taken, wherever the blocks divide the table, and a
// marker's record is free only when no entry of any block owns it.
TEST_F(RecordAdd, ScanOfALargeIndexTakesTheFirstDeletedEntryInSlotOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, std::string>> entries;
        uint32_t offset;        // what SRCH_DEL returns
        int32_t marked_slot;    // the entry it marks re-used, -1 for none
    };
    const Case cases[] = {
        {"in the last block", {{60000, entry_image(1, 0, 5, 3)}}, 3 * 512, 60000},
        {"last of a block before first of the next",
         {{8192, entry_image(1, 0, 5, 4)}, {8191, entry_image(1, 0, 5, 2)}}, 2 * 512, 8191},
        {"a marker passed on the way", {{5, entry_image(1, 1, 5, 1)}, {40000, entry_image(1, 0, 5, 2)}, {6, entry_image(0, 0, 6, 1)}},
         2 * 512, 40000},
        {"the last slot", {{65520, entry_image(1, 0, 5, 7)}}, 7 * 512, 65520},
        {"a marker whose record an entry in a later block owns",
         {{10, entry_image(1, 1, 5, 1)}, {50000, entry_image(0, 0, 9, 1)}}, 0, -1},
        {"a marker whose record no entry owns", {{10, entry_image(1, 1, 5, 1)}, {50000, entry_image(0, 0, 9, 2)}}, 512, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DRAM(dram_code_close, fcb);
        std::string idx = empty_index(65521, 8);
        for (const auto& [slot, entry] : c.entries) put_slot(&idx, slot, entry);
        open_pair(std::string(9 * 512, '\0'), idx);
        EXPECT_EQ(SRCH_DEL(fcb), c.offset);
        std::string after = idx;
        if (c.marked_slot >= 0) after[6 * (c.marked_slot + 1) + 1] = 1;
        EXPECT_EQ(index_image(), after);
    }
}

// An add killed after it marked a deleted entry re-used and before it filed its own
// left that record to no one: the next add that finds no deleted space takes it.
TEST_F(RecordAdd, RecordThatAKilledAddLeftToNoOneIsTakenBack) {
    std::string idx = empty_index(503, 2);
    put_slot(&idx, 7, entry_image(1, 1, 77, 1));   // re-used, owned by no entry
    put_slot(&idx, 9, entry_image(0, 0, 99, 2));   // a live user
    open_pair(std::string(512, '\0') + user_image("dead", 0, 1) + user_image("live"), idx);
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    EXPECT_EQ(slot_image(index_image(), 7), entry_image(1, 1, 77, 1));
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(0, 0, 0x3994, 1));
    EXPECT_EQ(count(), 2) << "no record was appended";
    EXPECT_EQ(data_image().size(), 3u * 512);
    EXPECT_EQ(read_user(fcb, "abc"), 0);
}

TEST_F(RecordAdd, RecordAddedAsDeletedGetsADeletedEntry) {
    create_pair();
    set_user(fcb, "abc", 0, 1);
    ASSERT_EQ(DRAM(dram_code_add, fcb), 0);
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(1, 0, 0x3994, 1));
}

TEST_F(RecordAdd, FullTableRefusesAndWritesNothing) {
    std::string idx = empty_index(503, 10);
    for (uint16_t s = 0; s < 503; ++s) put_slot(&idx, s, entry_image(0, 0, 1, 1));
    open_pair(std::string(512, '\0') + user_image("x"), idx);
    EXPECT_EQ(add_user(fcb, "abc"), -1);
    EXPECT_EQ(fcb->refusal, dram_refusal_index_full);
    EXPECT_EQ(index_image(), idx);
    EXPECT_EQ(data_image().size(), 1024u);
}

TEST_F(RecordAdd, NoRecordNumberBeyond65535) {
    std::string idx = empty_index(503, 0);
    write_file(idx_path(), idx);
    write_file(ctl_path(), "");
    ASSERT_EQ(truncate(ctl_path().c_str(), 65536L * 512), 0);
    ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
    EXPECT_EQ(add_user(fcb, "abc"), -1);
    EXPECT_EQ(fcb->refusal, dram_refusal_data_full);
    EXPECT_EQ(index_image(), idx);
    EXPECT_EQ(file_size(ctl_path()), 65536L * 512);
    ASSERT_EQ(truncate(ctl_path().c_str(), 65535L * 512), 0);
    EXPECT_EQ(add_user(fcb, "abc"), 0);
    EXPECT_EQ(fcb->refusal, dram_refusal_none);
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(0, 0, 0x3994, 65535));
}

TEST_F(RecordAdd, GrowthAtTheAddThatPassesThreeQuarters) {
    std::string idx = empty_index(503, 376);
    open_pair(std::string(512, '\0'), idx);
    ASSERT_EQ(add_user(fcb, "abc"), 0);
    EXPECT_EQ(count(), 377);
    EXPECT_EQ(slot_count(), 503);
    ASSERT_EQ(add_user(fcb, "def"), 0);
    EXPECT_EQ(count(), 378);
    EXPECT_EQ(slot_count(), 2017);
    EXPECT_EQ(read_user(fcb, "abc"), 0);
    EXPECT_EQ(read_user(fcb, "def"), 0);
}

TEST_F(RecordAdd, GrowthAtThe378thAddOfANewPair) {
    create_pair();
    for (int n = 1; n <= 377; ++n) ASSERT_EQ(add_user(fcb, "User " + std::to_string(n)), 0);
    EXPECT_EQ(slot_count(), 503);
    ASSERT_EQ(add_user(fcb, "User 378"), 0);
    EXPECT_EQ(slot_count(), 2017);
    EXPECT_EQ(index_image().size(), 2018u * 6);
    for (int n = 1; n <= 378; ++n) EXPECT_EQ(read_user(fcb, "user " + std::to_string(n)), 0) << n;
}

long fail_second_write(int handle, int64_t offset, const void* buffer, unsigned count) {
    static int writes = 0;
    if (++writes == 2) return 0;
    return dos_raw_write_at(handle, offset, buffer, count);
}

TEST_F(RecordAdd, AppendedRecordWithoutItsEntryIsCutOffAgain) {
    create_pair();
    std::string idx = index_image();
    dos_seam.raw_write_at = fail_second_write;   // the record is written, then its entry fails
    EXPECT_EQ(add_user(fcb, "abc"), -1);
    EXPECT_EQ(fcb->refusal, dram_refusal_not_written);
    EXPECT_EQ(data_image().size(), 512u);
    EXPECT_EQ(index_image(), idx);
}

// The record count is written after each add's entry but flushed by none: a power loss
// may keep the records and entries of several adds and none of their counts. The next
// add raises the count over every filed record beyond it, and writes over a last one
// that no entry points at.
TEST_F(RecordAdd, RecordsBeyondTheCountAreCountedByTheNextAdd) {
    struct Case {
        const char* name;
        uint16_t count;        // the count the disk kept, of three records
        bool third_filed;      // whether the third record's entry was kept
        uint16_t new_record;   // where the next add's record goes
        const char* piece;     // after the records: a piece of a record whose write was cut
    };
    const Case cases[] = {
        {"one filed record beyond", 2, true, 4, ""},
        {"one unfiled record beyond", 2, false, 3, ""},
        {"two filed records beyond", 1, true, 4, ""},
        {"three filed records beyond", 0, true, 4, ""},
        {"two filed, then one unfiled", 0, false, 3, ""},
        {"two filed records beyond and a piece", 1, true, 4, "piece"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DRAM(dram_code_close, fcb);
        ::unlink(ctl_path().c_str());
        ::unlink(idx_path().c_str());
        create_pair();
        for (const char* name : {"one", "two", "three"}) ASSERT_EQ(add_user(fcb, name), 0);
        std::string idx = index_image();
        idx.replace(0, idx_record_size, entry_image(0, 0, c.count, 0));
        if (!c.third_filed) {
            for (size_t at = slot_offset(0); at < idx.size(); at += idx_record_size) {
                if (get_u16(reinterpret_cast<const uint8_t*>(idx.data()) + at + 4) == 3) idx.replace(at, idx_record_size, 6, '\0');
            }
        }
        DRAM(dram_code_close, fcb);
        write_file(idx_path(), idx);
        write_file(ctl_path(), data_image() + c.piece);
        ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
        ASSERT_EQ(add_user(fcb, "four"), 0);
        EXPECT_EQ(data_image().size(), (std::max<uint16_t>(c.new_record, 3) + 1u) * 512);
        EXPECT_EQ(data_image().substr(c.new_record * 512u + 1, 4), "four");
        EXPECT_EQ(count(), c.new_record);
        EXPECT_EQ(check_pair(fcb).problems, std::vector<std::string>{});
    }
}

}  // namespace
