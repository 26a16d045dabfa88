// Deleting and restoring records: two flags flipped in place.
#include "dram/dram_fixture.h"

namespace {

class RecordDelete : public PairTest {
protected:
    // The new pair is empty, so the record becomes number 1 and its entry sits in the first slot
    // of its probe sequence. The hash is taken of the upper-case name, which lets any spelling
    // find it.
    void SetUp() override {
        PairTest::SetUp();
        create_pair();
        ASSERT_EQ(add_user(fcb, "Sam Sample", 5), 0);
        slot = hash_of("SAM SAMPLE") % 503;
    }
    int16_t run(int16_t code, const std::string& name) {
        set_key(fcb, name);
        return DRAM(code, fcb);
    }
    // Reads the flag from the file, not from USER_REC: byte 512 is the first of record 1.
    uint8_t record_flag() const { return static_cast<uint8_t>(data_image()[512]); }
    uint16_t slot = 0;
};

TEST_F(RecordDelete, DeleteAndUndeleteFlipBothFlags) {
    EXPECT_EQ(run(dram_code_delete, "sam sample"), 0);
    EXPECT_EQ(record_flag(), 1);
    // The entry's image: deleted 1, re-used 0, the hash, record 1.
    const uint16_t hash = hash_of("SAM SAMPLE");
    // Spelled out byte by byte to pin the layout on disk, low byte first. The explicit lengths
    // keep the zero bytes, at which a plain literal would end.
    EXPECT_EQ(slot_image(index_image(), slot), std::string("\x01\x00", 2) + static_cast<char>(hash & 0xFF) +
                                       static_cast<char>(hash >> 8) + std::string("\x01\x00", 2));
    EXPECT_EQ(fcb->USER_REC[USER_DELETED], 1);
    EXPECT_EQ(read_user(fcb, "Sam Sample"), 1);
    EXPECT_EQ(run(dram_code_delete, "SAM SAMPLE"), 0) << "deleting again";
    EXPECT_EQ(run(dram_code_undelete, "Sam Sample"), 0);
    EXPECT_EQ(record_flag(), 0);
    EXPECT_EQ(slot_image(index_image(), slot), entry_image(0, 0, hash_of("SAM SAMPLE"), 1));
    EXPECT_EQ(read_user(fcb, "Sam Sample"), 0);
    // The caller number given in SetUp has survived both flips.
    EXPECT_EQ(get_u32(fcb->USER_REC + USER_CALLER_NO), 5u);
}

int writes = 0;
// Counts the call and passes it on, so the operation runs as usual.
long count_writes(int handle, const void* buffer, unsigned count) {
    ++writes;
    return dos_raw_write(handle, buffer, count);
}

TEST_F(RecordDelete, UndeletingALiveRecordWritesNothing) {
    writes = 0;
    dos_seam.raw_write = count_writes;
    EXPECT_EQ(run(dram_code_undelete, "sam sample"), 0);
    EXPECT_EQ(writes, 0);
}

TEST_F(RecordDelete, BannedRecordIsRefusedUntilTheFlagIsCleared) {
    write_file(ctl_path(), data_image().replace(512 + 70, 1, "\x01"));
    std::string idx = index_image();
    EXPECT_EQ(run(dram_code_delete, "sam sample"), 1);
    EXPECT_EQ(record_flag(), 0);
    EXPECT_EQ(index_image(), idx);
    // The one-character string is needed: a "\0" literal would count as empty, and the replace
    // would remove the byte and shorten the file.
    write_file(ctl_path(), data_image().replace(512 + 70, 1, std::string(1, '\0')));
    EXPECT_EQ(run(dram_code_delete, "sam sample"), 0);
}

TEST_F(RecordDelete, UnknownNameAnswersMinusOne) {
    EXPECT_EQ(run(dram_code_delete, "nobody"), -1);
    EXPECT_EQ(run(dram_code_undelete, "nobody"), -1);
}

}  // namespace
