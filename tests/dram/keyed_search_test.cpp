// Reads by key and by hash through the index.
#include "dram/dram_fixture.h"

namespace {

using KeyedSearch = PairTest;

TEST_F(KeyedSearch, NameIsFoundWhateverTheCaseOfAToZ) {
    CREATE_PAIR();
    ASSERT_EQ(ADD_USER(fcb, "Sam Sample", 7), 0);
    ASSERT_EQ(ADD_USER(fcb, "Ren\x82 Roe"), 0);
    struct {
        const char* KEY;
        int16_t RESULT;
    } cases[] = {
        {"SAM SAMPLE", 0}, {"sam sample", 0}, {"Sam Sample", 0},
        {"Sam  Sample", -1}, {"Sam Sample ", -1}, {"Sam", -1},
        {"REN\x82 ROE", 0}, {"ren\x82 roe", 0}, {"REN\x90 ROE", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(READ_USER(fcb, c.KEY), c.RESULT) << c.KEY;
    }
    ASSERT_EQ(READ_USER(fcb, "sam sample"), 0);
    EXPECT_STREQ(fcb->STRING_KEY, "SAM SAMPLE");
    EXPECT_STREQ(reinterpret_cast<char*>(fcb->USER_REC + USER_NAME), "Sam Sample");
    EXPECT_EQ(fcb->IDX_REC->HASH_PTR, 1);
    EXPECT_EQ(fcb->DATFPOS, 512u);
    EXPECT_EQ(fcb->IDXFPOS, SLOT_OFFSET(HASH_OF("SAM SAMPLE") % 503));
}

TEST_F(KeyedSearch, ReadByHashPassesOverOtherCallerNumbers) {
    CREATE_PAIR();
    // Two records filed under one hash: a binary-keyed kind of use of a string file.
    std::string a = KEY_WHERE("A", [](uint16_t) { return true; });
    std::string b = KEY_WHERE("B", [&](uint16_t h) { return h == HASH_OF(a); });
    ASSERT_EQ(ADD_USER(fcb, a, 100), 0);
    ASSERT_EQ(ADD_USER(fcb, b, 200), 0);
    std::memset(fcb->STRING_KEY, 0, sizeof fcb->STRING_KEY);
    std::strcpy(fcb->STRING_KEY, "untouched");
    fcb->HASH_KEY = HASH_OF(a);
    fcb->BINARY_KEY = 200;
    EXPECT_EQ(DRAM(DRAM_CODE_READ_BY_HASH, fcb), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb->USER_REC + USER_NAME)), b);
    EXPECT_STREQ(fcb->STRING_KEY, "untouched");
    fcb->BINARY_KEY = 300;
    EXPECT_EQ(DRAM(DRAM_CODE_READ_BY_HASH, fcb), -1);
    fcb->HASH_KEY = static_cast<uint16_t>(HASH_OF(a) + 1);
    fcb->BINARY_KEY = 100;
    EXPECT_EQ(DRAM(DRAM_CODE_READ_BY_HASH, fcb), -1);
}

TEST_F(KeyedSearch, KeysWithOneHashAreToldApart) {
    CREATE_PAIR();
    std::string first = KEY_WHERE("U", [](uint16_t) { return true; });
    std::string second = KEY_WHERE("V", [&](uint16_t h) { return h == HASH_OF(first); });
    ASSERT_EQ(ADD_USER(fcb, first, 1), 0);
    ASSERT_EQ(ADD_USER(fcb, second, 2), 0);
    uint16_t start = HASH_OF(first) % 503;
    ASSERT_EQ(READ_USER(fcb, second), 0);
    EXPECT_EQ(GET_U32(fcb->USER_REC + USER_CALLER_NO), 2u);
    EXPECT_NE(fcb->IDXFPOS, SLOT_OFFSET(start)) << "found after the first on the sequence";
    ASSERT_EQ(READ_USER(fcb, first), 0);
    EXPECT_EQ(fcb->IDXFPOS, SLOT_OFFSET(start));
}

TEST_F(KeyedSearch, DeletedRecordIsFoundWithItsFlag) {
    std::string idx = EMPTY_INDEX(503, 1);
    PUT_SLOT(&idx, HASH_OF("GONE") % 503, ENTRY(1, 0, HASH_OF("GONE"), 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("Gone", 0, 1), idx);
    EXPECT_EQ(READ_USER(fcb, "gone"), 1);
}

TEST_F(KeyedSearch, FullTableIsProbedInEverySlotAndTheReadEnds) {
    std::string idx = EMPTY_INDEX(503, 503);
    uint16_t other = static_cast<uint16_t>(HASH_OF("MISSING") + 1);
    for (uint16_t s = 0; s < 503; ++s) PUT_SLOT(&idx, s, ENTRY(0, 0, other, 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("x"), idx);
    EXPECT_EQ(READ_USER(fcb, "missing"), -1);
}

TEST_F(KeyedSearch, LargestTableFollowsTheWrappedSequence) {
    // A key starting high in 65521 slots: its second slot is 219 after the 16-bit wrap.
    std::string key = KEY_WHERE("W", [](uint16_t h) { return h >= 65500 && h < 65521 && (h >> 8) == 255; });
    uint16_t hash = HASH_OF(key);
    uint16_t second = static_cast<uint16_t>(static_cast<uint16_t>(hash + 255) % 65521);
    std::string idx = EMPTY_INDEX(65521, 2);
    PUT_SLOT(&idx, hash, ENTRY(0, 0, static_cast<uint16_t>(hash + 1), 1));
    PUT_SLOT(&idx, second, ENTRY(0, 0, hash, 2));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("other") + USER_IMAGE(key), idx);
    EXPECT_EQ(READ_USER(fcb, key), 0);
    EXPECT_EQ(fcb->IDXFPOS, SLOT_OFFSET(second));
}

TEST_F(KeyedSearch, LargestTableWithoutAnEmptySlotEndsTheProbe) {
    std::string idx = EMPTY_INDEX(65521, 60000);
    for (uint32_t s = 0; s < 65521; ++s) PUT_SLOT(&idx, static_cast<uint16_t>(s), ENTRY(0, 0, 1, 1));
    OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("x"), idx);
    std::string key = KEY_WHERE("W", [](uint16_t h) { return h >= 65500 && h < 65521 && (h >> 8) == 255; });
    EXPECT_EQ(READ_USER(fcb, key), -1);
}

TEST_F(KeyedSearch, IndexTooShortForASlotFindsNothing) {
    for (size_t length : {0, 5, 6, 11}) {
        DRAM(DRAM_CODE_CLOSE, fcb);
        OPEN_PAIR(std::string(512, '\0') + USER_IMAGE("abc"), std::string(length, '\0'));
        EXPECT_EQ(READ_USER(fcb, "abc"), -1) << length;
        EXPECT_EQ(ADD_USER(fcb, "new"), -1) << length;
        EXPECT_EQ(INDEX().size(), length);
    }
}

TEST_F(KeyedSearch, StoredNameWithoutTerminatorComparesOverSeventyNineBytes) {
    std::string long_name(90, 'N');
    std::string rec(512, '\0');
    rec.replace(USER_NAME, long_name.size(), long_name);
    std::string key(79, 'N');
    std::string idx = EMPTY_INDEX(503, 1);
    PUT_SLOT(&idx, HASH_OF(key) % 503, ENTRY(0, 0, HASH_OF(key), 1));
    OPEN_PAIR(std::string(512, '\0') + rec, idx);
    EXPECT_EQ(READ_USER(fcb, key), 0);
}

TEST_F(KeyedSearch, BinaryKeyedFileMatchesTheCallerNumber) {
    fcb->DAT_RECSIZE = USER_MSG_RECORD_SIZE;
    fcb->DAT_KEYPOS = USER_MSG_CALLER_NO;
    fcb->DAT_KEYTYPE = 1;
    CREATE_PAIR();
    for (uint32_t caller : {41u, 42u}) {
        std::memset(fcb->USER_MSG_REC, 0, USER_MSG_RECORD_SIZE);
        PUT_U32(fcb->USER_MSG_REC + 5, caller);  // the key's offset in the host's record
        PUT_U16(fcb->USER_MSG_REC + USER_MSG_PRIOR_READ, static_cast<uint16_t>(caller * 10));
        SET_KEY(fcb, "board");
        fcb->BINARY_KEY = caller;
        ASSERT_EQ(DRAM(DRAM_CODE_ADD, fcb), 0);
    }
    EXPECT_EQ(DATA().size(), 48u);
    EXPECT_EQ(GET_U16(reinterpret_cast<const uint8_t*>(DATA().data()) + 16 + 9),
              HASH_OF("board"));
    SET_KEY(fcb, "board");
    fcb->BINARY_KEY = 42;
    ASSERT_EQ(DRAM(DRAM_CODE_READ, fcb), 0);
    EXPECT_EQ(GET_U16(fcb->USER_MSG_REC + USER_MSG_PRIOR_READ), 420);
    fcb->HASH_KEY = HASH_OF("board");
    fcb->BINARY_KEY = 41;
    ASSERT_EQ(DRAM(DRAM_CODE_READ_BY_HASH, fcb), 0);
    EXPECT_EQ(GET_U16(fcb->USER_MSG_REC + USER_MSG_PRIOR_READ), 410);
    SET_KEY(fcb, "board");
    fcb->BINARY_KEY = 41;
    EXPECT_EQ(DRAM(DRAM_CODE_ADD, fcb), -1) << "duplicate caller number";
    EXPECT_EQ(DRAM(DRAM_CODE_DELETE, fcb), -1);
    EXPECT_EQ(DRAM(DRAM_CODE_UNDELETE, fcb), -1);
}

}  // namespace
