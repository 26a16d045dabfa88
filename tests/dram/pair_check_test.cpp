// The user-file checker: a sound pair, and one fault of each kind put into it by hand.
#include "common/fake_clock.h"
#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

namespace {

// Record 1 abc (live, slot 153, hash 14740), record 2 xyz (deleted).
class PairCheckTest : public PairTest {
protected:
    // Both images are taken only after the delete, so idx and ctl already show xyz as deleted. The
    // data image is 1536 bytes, the 512-byte filler and two records, and the index image is 3024
    // bytes, a header entry and 503 slots of 6 bytes each. The byte counts expected further down
    // follow from these sizes.
    void SetUp() override {
        PairTest::SetUp();
        create_pair();
        ASSERT_EQ(add_user(fcb, "abc"), 0);
        ASSERT_EQ(add_user(fcb, "xyz"), 0);
        set_key(fcb, "xyz");
        ASSERT_EQ(DRAM(dram_code_delete, fcb), 0);
        idx = index_image();
        ctl = data_image();
    }
    // Writes both files whole before checking, so nothing from an earlier case stays on disk. The
    // check goes through the fixture's own fcb, whose files are overwritten beneath it.
    std::vector<std::string> problems(const std::string& data, const std::string& index) {
        write_file(ctl_path(), data);
        write_file(idx_path(), index);
        return check_pair(fcb).problems;
    }
    // Sound images that serve as the starting point of the cases. Tests change copies and leave
    // these two as SetUp made them.
    std::string idx;
    std::string ctl;
};

using Lines = std::vector<std::string>;

// The slot count leaves out the header entry: 3024 / 6 is 504 entries, of which 503 are slots.
TEST_F(PairCheckTest, PairTheOperationsLeftIsSound) {
    PairCheck check = check_pair(fcb);
    EXPECT_EQ(check.problems, Lines{});
    EXPECT_EQ(check.records, 2u);
    EXPECT_EQ(check.live, 1u);
    EXPECT_EQ(check.deleted, 1u);
    EXPECT_EQ(check.slots, 503);
}

TEST_F(PairCheckTest, EachFaultIsOneLineOfItsKind) {
    // 0x3994 is 14740, and 14740 = 29 * 503 + 153, which is why the entry of abc is expected in
    // slot 153.
    const uint16_t abc = 0x3994;
    struct Case {
        const char* name;
        // Receives both images by reference, so one case can change either file or keep the two in
        // step.
        std::function<void(std::string& data, std::string& index)> damage;
        Lines lines;
    };
    const Case cases[] = {
        {"partial record", [](std::string& d, std::string&) { d += 'x'; },
         {"partial record: the data file is 1537 bytes, not a whole number of 512-byte records"}},
        {"header count", [&](std::string&, std::string& i) { i.replace(0, 6, entry_image(0, 0, 3, 0)); },
         {"header: the record count is 3, but the data file holds 2 records after the filler"}},
        {"header fields", [&](std::string&, std::string& i) { i.replace(0, 6, entry_image(0, 0, 2, 1)); },
         {"header: the header entry's flags or record number are not zero"}},
        {"past the end", [&](std::string&, std::string& i) { put_slot(&i, 153, entry_image(0, 0, abc, 9)); },
         {"past the end: slot 153 points at record 9, beyond the last record, 2",
          "no entry: record 1 has no index entry of its own"}},
        {"off its sequence",
         [&](std::string&, std::string& i) {
             // The probe for abc starts at slot 153 and goes on to 210, so it never visits 154.
             // With 153 emptied it would stop at once, and the entry moved next door cannot be
             // found by name.
             put_slot(&i, 153, entry_image(0, 0, 0, 0));
             put_slot(&i, 154, entry_image(0, 0, abc, 1));
         },
         {"unreachable: slot 154 (hash 14740) is not on its probe sequence before an empty slot"}},
        {"renamed record", [](std::string& d, std::string&) { d[512 + 3] = 'd'; },
         {"wrong hash: slot 153 is filed under hash 14740, but the name of record 1 hashes to " +
              std::to_string(hash_of("ABD")),
          "stored hash: record 1 keeps the hash 14740, but its name hashes to " + std::to_string(hash_of("ABD"))}},
        {"entry deleted alone", [&](std::string&, std::string& i) { put_slot(&i, 153, entry_image(1, 0, abc, 1)); },
         {"deleted mark: slot 153 is deleted but record 1 is live"}},
        {"record deleted alone", [](std::string& d, std::string&) { d[512] = 1; },
         {"deleted mark: slot 153 is live but record 1 is marked deleted"}},
        {"live marker", [&](std::string&, std::string& i) { put_slot(&i, 400, entry_image(0, 1, 77, 1)); },
         {"re-used mark: slot 400 is marked re-used but not deleted"}},
        {"second entry of a record", [&](std::string&, std::string& i) { put_slot(&i, 210, entry_image(0, 0, abc, 1)); },
         {"two entries: record 1 has entries of its own in slots 153 and 210",
          "duplicate key: records 1 and 1 both have live entries under one name (slots 153 and 210)"}},
        {"duplicate key",
         [&](std::string& d, std::string& i) {
             // The header count goes up to 3 along with the new record, otherwise a header line
             // would be reported too. Slot 210 is the second stop of the probe after 153, so the
             // new entry is reachable and the shared name is the one fault left.
             d += user_image("ABC");
             i.replace(0, 6, entry_image(0, 0, 3, 0));
             put_slot(&i, 210, entry_image(0, 0, abc, 3));
         },
         {"duplicate key: records 1 and 3 both have live entries under one name (slots 153 and 210)"}},
        // What a delete through a marker left: the live entry of a deleted record.
        {"deleted through a marker",
         [&](std::string& d, std::string& i) {
             // Byte 512 is the deleted flag of record 1, just after the filler. Slot 153 becomes a
             // re-used marker and draws no line of its own, so just the live entry in slot 210 is
             // reported.
             d[512] = 1;
             put_slot(&i, 153, entry_image(1, 1, abc, 1));
             put_slot(&i, 210, entry_image(0, 0, abc, 1));
         },
         {"deleted mark: slot 210 is live but record 1 is marked deleted"}},
        {"record without entry", [](std::string& d, std::string&) { d += user_image("new"); },
         {"header: the record count is 2, but the data file holds 3 records after the filler",
          "no entry: record 3 has no index entry of its own"}},
        {"partial entry", [](std::string&, std::string& i) { i += 'x'; },
         {"partial entry: the index is 3025 bytes, not a whole number of 6-byte entries"}},
        {"no table", [](std::string&, std::string& i) { i.resize(6); }, {"no table: the index holds no slot"}},
        {"no table size",
         [&](std::string&, std::string& i) {
             // A slot is the hash modulo the table size, so both entries have to be filed anew for
             // 1000 slots: abc moves from 153 to 14740 % 1000 = 740. Left at their old places they
             // would add lines about reachability to the one under test.
             i = empty_index(1000, 2);
             put_slot(&i, abc % 1000, entry_image(0, 0, abc, 1));
             put_slot(&i, hash_of("xyz") % 1000, entry_image(1, 0, hash_of("xyz"), 2));
         },
         {"table size: the index holds 1000 slots, none of the table sizes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = ctl;
        std::string index = idx;
        c.damage(data, index);
        // The whole list is compared, so an extra line, a missing one or another order fails the
        // case.
        EXPECT_EQ(problems(data, index), c.lines);
    }
}

// The lengths that no operation leaves make the pair damaged; the piece of a record
// that an add killed in its write leaves after the counted records (or more) does not.
TEST_F(PairCheckTest, DamageIsALengthThatNoOperationLeaves) {
    // The texts pair_damage is expected to answer with. An undamaged pair gives an empty string.
    const std::string shorter = "the data file is shorter than its header";
    const std::string no_table = "the index's length is no table size";
    const std::string not_whole = "the data file is not a whole number of records";
    struct Case {
        const char* name;
        std::function<void(std::string& data, std::string& index)> change;
        std::string damage;
    };
    // What counts is whether the counted records are whole. One byte more, 1537, leaves both
    // complete and is accepted, while 100 bytes less, 1436, cuts into record 2. Six more index
    // bytes make 504 whole slots, which still is no table size.
    const Case cases[] = {
        {"sound", [](std::string&, std::string&) {}, ""},
        {"a killed add's piece", [](std::string& d, std::string&) { d += 'x'; }, ""},
        {"a piece after an uncounted record", [](std::string& d, std::string&) { d += user_image("new") + "x"; }, ""},
        {"data cut inside the filler", [](std::string& d, std::string&) { d.resize(100); }, shorter},
        {"empty data file", [](std::string& d, std::string&) { d.clear(); }, shorter},
        {"data cut inside a counted record", [](std::string& d, std::string&) { d.resize(d.size() - 100); },
         not_whole},
        {"a piece two records past the count (a power loss took two counts)",
         [](std::string& d, std::string&) { d += user_image("one") + user_image("two") + "x"; }, ""},
        {"index one byte long", [](std::string&, std::string& i) { i += 'x'; }, no_table},
        {"index of a whole number of entries but no table size",
         [](std::string&, std::string& i) { i += std::string(6, '\0'); }, no_table},
        {"empty index", [](std::string&, std::string& i) { i.clear(); }, no_table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = ctl;
        std::string index = idx;
        c.change(data, index);
        write_file(ctl_path(), data);
        write_file(idx_path(), index);
        EXPECT_EQ(pair_damage(fcb), c.damage);
    }
}

// Every operation that changes the pair refuses a damaged one and leaves it as it was.
TEST_F(PairCheckTest, ChangesRefuseADamagedPair) {
    struct Operation {
        const char* name;
        int16_t code;
        const char* key;
    };
    // The keys suit the state SetUp left: delete names the live abc, undelete the deleted xyz, and
    // both adds a name the pair does not hold. A refusal therefore comes from the damage and not
    // from a missing or held key.
    const Operation operations[] = {{"add", dram_code_add, "new"},       {"append", dram_code_add_append, "new"},
                                    {"delete", dram_code_delete, "abc"}, {"undelete", dram_code_undelete, "xyz"},
                                    {"reorg", dram_code_reorg, ""}};
    // Each damaged image is paired below with the sound image of the other file, so either fault
    // must be enough by itself.
    const std::string short_data = ctl.substr(0, 100);
    const std::string long_index = idx + "x";
    for (const auto& [data, index] : {std::pair{short_data, idx}, std::pair{ctl, long_index}}) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(op.name) + " on " + std::to_string(data.size()) + " + " +
                         std::to_string(index.size()) + " bytes");
            // Both files are put back before each operation, so one that did write could not
            // affect the next.
            write_file(ctl_path(), data);
            write_file(idx_path(), index);
            set_user(fcb, op.key);
            // Cleared first, so that the code left by the previous operation cannot satisfy the
            // check below.
            fcb->refusal = dram_refusal_none;
            EXPECT_EQ(DRAM(op.code, fcb), -1);
            EXPECT_EQ(fcb->refusal, dram_refusal_damaged);
            EXPECT_EQ(data_image(), data);
            EXPECT_EQ(index_image(), index);
        }
    }
}

TEST_F(PairCheckTest, PairLockedByAnotherIsNotChecked) {
    seams.install_fake_clock();
    fcb->RECORD_LOCKING = 1;
    // A second handle on the data file plays the other user and locks its first 512 bytes, the
    // filler.
    int holder = dos_open(ctl_path(), dos_read_write);
    ASSERT_EQ(dos_lock(holder, 0, 512), dos_lock_done);
    // A pair that could not be checked yields a line of its own, so it cannot pass for a sound
    // one.
    EXPECT_EQ(check_pair(fcb).problems, Lines{"not checked: the pair is locked by another"});
    // Closing the handle gives up its lock, and the same check then goes through.
    dos_close(holder);
    EXPECT_EQ(check_pair(fcb).problems, Lines{});
    // The check must not leave a lock of its own behind.
    EXPECT_EQ(fcb->DAT_LOCK_ACTIVE, 0);
}

}  // namespace
