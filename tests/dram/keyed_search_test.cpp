// Reads by key and by hash through the index.
#include "dram/dram_fixture.h"

namespace {

using KeyedSearch = PairTest;

TEST_F(KeyedSearch, NameIsFoundWhateverTheCaseOfAToZ) {
    create_pair();
    ASSERT_EQ(add_user(fcb, "Sam Sample", 7), 0);
    ASSERT_EQ(add_user(fcb, "Ren\x82 Roe"), 0);
    // Case is folded for A to Z alone, so byte 82 does not match byte 90. Spaces count, inside and
    // at the end, and the start of a name is not enough.
    struct {
        const char* key;
        int16_t result;
    } cases[] = {
        {"SAM SAMPLE", 0}, {"sam sample", 0}, {"Sam Sample", 0},
        {"Sam  Sample", -1}, {"Sam Sample ", -1}, {"Sam", -1},
        {"REN\x82 ROE", 0}, {"ren\x82 roe", 0}, {"REN\x90 ROE", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_user(fcb, c.key), c.result) << c.key;
    }
    ASSERT_EQ(read_user(fcb, "sam sample"), 0);
    EXPECT_STREQ(fcb->STRING_KEY, "SAM SAMPLE");
    EXPECT_STREQ(reinterpret_cast<char*>(fcb->USER_REC + USER_NAME), "Sam Sample");
    EXPECT_EQ(fcb->IDX_REC->HASH_PTR, 1);
    // Record 1 begins at 512 because record 0 takes the first 512 bytes.
    EXPECT_EQ(fcb->DATFPOS, 512u);
    EXPECT_EQ(fcb->IDXFPOS, slot_offset(hash_of("SAM SAMPLE") % 503));
}

TEST_F(KeyedSearch, ReadByHashPassesOverOtherCallerNumbers) {
    create_pair();
    // Two records filed under one hash: a binary-keyed kind of use of a string file.
    std::string a = key_where("A", [](uint16_t) { return true; });
    // An equal hash gives both keys the same home slot and the same step, so B's entry lies behind
    // A's on one sequence.
    std::string b = key_where("B", [&](uint16_t h) { return h == hash_of(a); });
    ASSERT_EQ(add_user(fcb, a, 100), 0);
    ASSERT_EQ(add_user(fcb, b, 200), 0);
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    // A marker: the read by hash must neither need the string key nor upper-case it.
    std::strcpy(fcb->STRING_KEY, "untouched");
    fcb->HASH_KEY = hash_of(a);
    fcb->BINARY_KEY = 200;
    EXPECT_EQ(DRAM(dram_code_read_by_hash, fcb), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb->USER_REC + USER_NAME)), b);
    EXPECT_STREQ(fcb->STRING_KEY, "untouched");
    // The hash is on file but not with this number, so the probe passes both entries and ends
    // without a match.
    fcb->BINARY_KEY = 300;
    EXPECT_EQ(DRAM(dram_code_read_by_hash, fcb), -1);
    // Now number 100 is on file, but under another hash; both have to match.
    fcb->HASH_KEY = static_cast<uint16_t>(hash_of(a) + 1);
    fcb->BINARY_KEY = 100;
    EXPECT_EQ(DRAM(dram_code_read_by_hash, fcb), -1);
}

TEST_F(KeyedSearch, KeysWithOneHashAreToldApart) {
    create_pair();
    std::string first = key_where("U", [](uint16_t) { return true; });
    std::string second = key_where("V", [&](uint16_t h) { return h == hash_of(first); });
    ASSERT_EQ(add_user(fcb, first, 1), 0);
    ASSERT_EQ(add_user(fcb, second, 2), 0);
    // The first add finds its home slot empty and takes it, so the second has to step on.
    uint16_t start = hash_of(first) % 503;
    ASSERT_EQ(read_user(fcb, second), 0);
    EXPECT_EQ(get_u32(fcb->USER_REC + USER_CALLER_NO), 2u);
    EXPECT_NE(fcb->IDXFPOS, slot_offset(start)) << "found after the first on the sequence";
    ASSERT_EQ(read_user(fcb, first), 0);
    EXPECT_EQ(fcb->IDXFPOS, slot_offset(start));
}

TEST_F(KeyedSearch, DeletedRecordIsFoundWithItsFlag) {
    std::string idx = empty_index(503, 1);
    // The deleted flag is set in the entry and in the record. The read answers 1, as against 0 for
    // a live record and -1 for none.
    put_slot(&idx, hash_of("GONE") % 503, entry_image(1, 0, hash_of("GONE"), 1));
    open_pair(std::string(512, '\0') + user_image("Gone", 0, 1), idx);
    EXPECT_EQ(read_user(fcb, "gone"), 1);
}

TEST_F(KeyedSearch, FullTableIsProbedInEverySlotAndTheReadEnds) {
    std::string idx = empty_index(503, 503);
    // A hash other than the key's own: with no match and no empty slot, the limit on the number of
    // slots visited is what ends the read.
    uint16_t other = static_cast<uint16_t>(hash_of("MISSING") + 1);
    for (uint16_t s = 0; s < 503; ++s) put_slot(&idx, s, entry_image(0, 0, other, 1));
    open_pair(std::string(512, '\0') + user_image("x"), idx);
    EXPECT_EQ(read_user(fcb, "missing"), -1);
}

TEST_F(KeyedSearch, LargestTableFollowsTheWrappedSequence) {
    // A key starting high in 65521 slots: its second slot is 219 after the 16-bit wrap.
    std::string key = key_where("W", [](uint16_t h) { return h >= 65500 && h < 65521 && (h >> 8) == 255; });
    uint16_t hash = hash_of(key);
    // The inner cast drops the carry before the modulo; without it 65765 would give slot 244
    // instead of 229.
    uint16_t second = static_cast<uint16_t>(static_cast<uint16_t>(hash + 255) % 65521);
    std::string idx = empty_index(65521, 2);
    put_slot(&idx, hash, entry_image(0, 0, static_cast<uint16_t>(hash + 1), 1));
    put_slot(&idx, second, entry_image(0, 0, hash, 2));
    open_pair(std::string(512, '\0') + user_image("other") + user_image(key), idx);
    EXPECT_EQ(read_user(fcb, key), 0);
    EXPECT_EQ(fcb->IDXFPOS, slot_offset(second));
}

TEST_F(KeyedSearch, LargestTableWithoutAnEmptySlotEndsTheProbe) {
    std::string idx = empty_index(65521, 60000);
    // Hash 1 cannot match a key whose hash is 65500 or more. The wrapped sequence need not return
    // to its start, so a count of slots has to end the probe.
    for (uint32_t s = 0; s < 65521; ++s) put_slot(&idx, static_cast<uint16_t>(s), entry_image(0, 0, 1, 1));
    open_pair(std::string(512, '\0') + user_image("x"), idx);
    std::string key = key_where("W", [](uint16_t h) { return h >= 65500 && h < 65521 && (h >> 8) == 255; });
    EXPECT_EQ(read_user(fcb, key), -1);
}

TEST_F(KeyedSearch, IndexTooShortForASlotFindsNothing) {
    // Nothing, a cut header, a header alone, and a header with 5 of a slot's 6 bytes: none of them
    // holds a whole slot.
    for (size_t length : {0, 5, 6, 11}) {
        DRAM(dram_code_close, fcb);
        open_pair(std::string(512, '\0') + user_image("abc"), std::string(length, '\0'));
        EXPECT_EQ(read_user(fcb, "abc"), -1) << length;
        EXPECT_EQ(add_user(fcb, "new"), -1) << length;
        EXPECT_EQ(index_image().size(), length);
    }
}

TEST_F(KeyedSearch, StoredNameWithoutTerminatorComparesOverSeventyNineBytes) {
    // The stored run is longer than the key of 79, so the two match just because the comparison
    // stops after 79 bytes.
    std::string long_name(90, 'N');
    std::string rec(512, '\0');
    rec.replace(USER_NAME, long_name.size(), long_name);
    std::string key(79, 'N');
    std::string idx = empty_index(503, 1);
    put_slot(&idx, hash_of(key) % 503, entry_image(0, 0, hash_of(key), 1));
    open_pair(std::string(512, '\0') + rec, idx);
    EXPECT_EQ(read_user(fcb, key), 0);
}

TEST_F(KeyedSearch, BinaryKeyedFileMatchesTheCallerNumber) {
    fcb->DAT_RECSIZE = user_msg_record_size;
    fcb->DAT_KEYPOS = USER_MSG_CALLER_NO;
    fcb->DAT_KEYTYPE = 1;
    create_pair();
    for (uint32_t caller : {41u, 42u}) {
        std::memset(fcb->USER_MSG_REC, 0, user_msg_record_size);
        put_u32(fcb->USER_MSG_REC + 5, caller);  // the key's offset in the host's record
        put_u16(fcb->USER_MSG_REC + USER_MSG_PRIOR_READ, static_cast<uint16_t>(caller * 10));
        // Both records share the string key and so the hash; the caller number is what tells them
        // apart.
        set_key(fcb, "board");
        fcb->BINARY_KEY = caller;
        ASSERT_EQ(DRAM(dram_code_add, fcb), 0);
    }
    EXPECT_EQ(data_image().size(), 48u);
    // The loop did not fill offset 9 of the record; the add itself stored the key's hash there.
    // Record 1 starts at 16, after one record's length.
    EXPECT_EQ(get_u16(reinterpret_cast<const uint8_t*>(data_image().data()) + 16 + 9),
              hash_of("board"));
    set_key(fcb, "board");
    fcb->BINARY_KEY = 42;
    ASSERT_EQ(DRAM(dram_code_read, fcb), 0);
    EXPECT_EQ(get_u16(fcb->USER_MSG_REC + USER_MSG_PRIOR_READ), 420);
    fcb->HASH_KEY = hash_of("board");
    fcb->BINARY_KEY = 41;
    ASSERT_EQ(DRAM(dram_code_read_by_hash, fcb), 0);
    EXPECT_EQ(get_u16(fcb->USER_MSG_REC + USER_MSG_PRIOR_READ), 410);
    set_key(fcb, "board");
    fcb->BINARY_KEY = 41;
    EXPECT_EQ(DRAM(dram_code_add, fcb), -1) << "duplicate caller number";
    // Delete and undelete are refused in this binary-keyed file, although number 41 is on file.
    EXPECT_EQ(DRAM(dram_code_delete, fcb), -1);
    EXPECT_EQ(DRAM(dram_code_undelete, fcb), -1);
}

}  // namespace
