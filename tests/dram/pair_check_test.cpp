// The user-file checker: a sound pair, and one fault of each kind put into it by hand.
#include "common/fake_clock.h"
#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

namespace {

// Record 1 abc (live, slot 153, hash 14740), record 2 xyz (deleted).
class PairCheck : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        CREATE_PAIR();
        ASSERT_EQ(ADD_USER(fcb, "abc"), 0);
        ASSERT_EQ(ADD_USER(fcb, "xyz"), 0);
        SET_KEY(fcb, "xyz");
        ASSERT_EQ(DRAM(DRAM_CODE_DELETE, fcb), 0);
        idx = INDEX();
        ctl = DATA();
    }
    std::vector<std::string> PROBLEMS(const std::string& data, const std::string& index) {
        write_file(CTL(), data);
        write_file(IDX(), index);
        return CHECK_PAIR(fcb).PROBLEMS;
    }
    std::string idx;
    std::string ctl;
};

using Lines = std::vector<std::string>;

TEST_F(PairCheck, PairTheOperationsLeftIsSound) {
    PAIR_CHECK check = CHECK_PAIR(fcb);
    EXPECT_EQ(check.PROBLEMS, Lines{});
    EXPECT_EQ(check.RECORDS, 2u);
    EXPECT_EQ(check.LIVE, 1u);
    EXPECT_EQ(check.DELETED, 1u);
    EXPECT_EQ(check.SLOTS, 503);
}

TEST_F(PairCheck, EachFaultIsOneLineOfItsKind) {
    const uint16_t abc = 0x3994;
    struct Case {
        const char* NAME;
        std::function<void(std::string& data, std::string& index)> DAMAGE;
        Lines LINES;
    };
    const Case cases[] = {
        {"partial record", [](std::string& d, std::string&) { d += 'x'; },
         {"partial record: the data file is 1537 bytes, not a whole number of 512-byte records"}},
        {"header count", [&](std::string&, std::string& i) { i.replace(0, 6, ENTRY(0, 0, 3, 0)); },
         {"header: the record count is 3, but the data file holds 2 records after the filler"}},
        {"header fields", [&](std::string&, std::string& i) { i.replace(0, 6, ENTRY(0, 0, 2, 1)); },
         {"header: the header entry's flags or record number are not zero"}},
        {"past the end", [&](std::string&, std::string& i) { PUT_SLOT(&i, 153, ENTRY(0, 0, abc, 9)); },
         {"past the end: slot 153 points at record 9, beyond the last record, 2",
          "no entry: record 1 has no index entry of its own"}},
        {"off its sequence",
         [&](std::string&, std::string& i) {
             PUT_SLOT(&i, 153, ENTRY(0, 0, 0, 0));
             PUT_SLOT(&i, 154, ENTRY(0, 0, abc, 1));
         },
         {"unreachable: slot 154 (hash 14740) is not on its probe sequence before an empty slot"}},
        {"renamed record", [](std::string& d, std::string&) { d[512 + 3] = 'd'; },
         {"wrong hash: slot 153 is filed under hash 14740, but the name of record 1 hashes to " +
              std::to_string(HASH_OF("ABD")),
          "stored hash: record 1 keeps the hash 14740, but its name hashes to " + std::to_string(HASH_OF("ABD"))}},
        {"entry deleted alone", [&](std::string&, std::string& i) { PUT_SLOT(&i, 153, ENTRY(1, 0, abc, 1)); },
         {"deleted mark: slot 153 is deleted but record 1 is live"}},
        {"record deleted alone", [](std::string& d, std::string&) { d[512] = 1; },
         {"deleted mark: slot 153 is live but record 1 is marked deleted"}},
        {"live marker", [&](std::string&, std::string& i) { PUT_SLOT(&i, 400, ENTRY(0, 1, 77, 1)); },
         {"re-used mark: slot 400 is marked re-used but not deleted"}},
        {"second entry of a record", [&](std::string&, std::string& i) { PUT_SLOT(&i, 210, ENTRY(0, 0, abc, 1)); },
         {"two entries: record 1 has entries of its own in slots 153 and 210",
          "duplicate key: records 1 and 1 both have live entries under one name (slots 153 and 210)"}},
        {"duplicate key",
         [&](std::string& d, std::string& i) {
             d += USER_IMAGE("ABC");
             i.replace(0, 6, ENTRY(0, 0, 3, 0));
             PUT_SLOT(&i, 210, ENTRY(0, 0, abc, 3));
         },
         {"duplicate key: records 1 and 3 both have live entries under one name (slots 153 and 210)"}},
        // What a delete through a marker left: the live entry of a deleted record.
        {"deleted through a marker",
         [&](std::string& d, std::string& i) {
             d[512] = 1;
             PUT_SLOT(&i, 153, ENTRY(1, 1, abc, 1));
             PUT_SLOT(&i, 210, ENTRY(0, 0, abc, 1));
         },
         {"deleted mark: slot 210 is live but record 1 is marked deleted"}},
        {"record without entry", [](std::string& d, std::string&) { d += USER_IMAGE("new"); },
         {"header: the record count is 2, but the data file holds 3 records after the filler",
          "no entry: record 3 has no index entry of its own"}},
        {"partial entry", [](std::string&, std::string& i) { i += 'x'; },
         {"partial entry: the index is 3025 bytes, not a whole number of 6-byte entries"}},
        {"no table", [](std::string&, std::string& i) { i.resize(6); }, {"no table: the index holds no slot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NAME);
        std::string data = ctl;
        std::string index = idx;
        c.DAMAGE(data, index);
        EXPECT_EQ(PROBLEMS(data, index), c.LINES);
    }
}

TEST_F(PairCheck, PairLockedByAnotherIsNotChecked) {
    seams.install_fake_clock();
    fcb->RECORD_LOCKING = 1;
    int holder = DOS_OPEN(CTL(), DOS_READ_WRITE);
    ASSERT_EQ(DOS_LOCK(holder, 0, 512), DOS_LOCK_DONE);
    EXPECT_EQ(CHECK_PAIR(fcb).PROBLEMS, Lines{"not checked: the pair is locked by another"});
    DOS_CLOSE(holder);
    EXPECT_EQ(CHECK_PAIR(fcb).PROBLEMS, Lines{});
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
}

}  // namespace
