// Re-used entries are markers: a record that went back to its old key must not be
// reached through its old entry by any operation, or a name can become impossible
// to add again.
#include <map>
#include <random>

#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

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

// Random add, delete, undelete and reorganisation sequences against a model of the
// pair: what each name of a small pool is. A deleted name whose record an add gives
// to another name becomes absent; the model learns which one from the reads and
// checks that an add gave away at most the one record it needed.
enum class NAME_STATE { ABSENT, LIVE, DELETED };

class RandomSequences : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        CREATE_PAIR();
        const uint16_t abc = HASH_OF("ABC");
        // Names that share abc's first slot, and one that shares its whole hash.
        pool = {"abc", "xyz", "Sam", "Ann",
                KEY_WHERE("s", [&](uint16_t h) { return h % 503 == abc % 503 && h != abc; }),
                KEY_WHERE("t", [&](uint16_t h) { return h % 503 == abc % 503 && h != abc; }),
                KEY_WHERE("u", [&](uint16_t h) { return h == abc; })};
        for (const std::string& name : pool) model[name] = NAME_STATE::ABSENT;
    }

    void ADD(const std::string& name, bool append) {
        const NAME_STATE before = model[name];
        const long size = FILE_SIZE(CTL());
        int16_t result = ADD_USER(fcb, name, 0, append ? DRAM_CODE_ADD_APPEND : DRAM_CODE_ADD);
        if (before == NAME_STATE::LIVE) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(fcb->REFUSAL, DRAM_REFUSAL_KEY_HELD);
            return;
        }
        ASSERT_EQ(result, 0) << "refusal " << fcb->REFUSAL;
        model[name] = NAME_STATE::LIVE;
        int deleted = 0;
        int given_away = 0;
        for (auto& [other, state] : model) {
            if (state != NAME_STATE::DELETED) continue;
            ++deleted;
            if (READ_USER(fcb, other) == -1) {
                state = NAME_STATE::ABSENT;
                ++given_away;
            }
        }
        const bool appended = FILE_SIZE(CTL()) == size + USER_RECORD_SIZE;
        if (before == NAME_STATE::DELETED) {
            EXPECT_EQ(given_away, 0) << "the name's own record is reused";
            EXPECT_FALSE(appended);
        } else if (!append) {
            EXPECT_EQ(given_away, deleted > 0 ? 1 : 0);
            EXPECT_EQ(appended, deleted == 0);
        } else {
            EXPECT_LE(given_away, 1);
            EXPECT_EQ(appended, given_away == 0);
        }
    }

    void DELETE(const std::string& name) {
        NAME_STATE& state = model[name];
        SET_KEY(fcb, name);
        EXPECT_EQ(DRAM(DRAM_CODE_DELETE, fcb), state == NAME_STATE::ABSENT ? -1 : 0);
        if (state != NAME_STATE::ABSENT) state = NAME_STATE::DELETED;
    }

    void UNDELETE(const std::string& name) {
        NAME_STATE& state = model[name];
        SET_KEY(fcb, name);
        EXPECT_EQ(DRAM(DRAM_CODE_UNDELETE, fcb), state == NAME_STATE::ABSENT ? -1 : 0);
        if (state != NAME_STATE::ABSENT) state = NAME_STATE::LIVE;
    }

    // The checker finds the pair sound, every name reads as the model says, and in a
    // copy of the pair every name that is not live can be added.
    void VERIFY() {
        std::string lines;
        for (const std::string& line : CHECK_PAIR(fcb).PROBLEMS) lines += line + "\n";
        EXPECT_EQ(lines, "");
        const int16_t expected[] = {-1, 0, 1};
        for (const auto& [name, state] : model) {
            EXPECT_EQ(READ_USER(fcb, name), expected[static_cast<int>(state)]) << name;
        }
        TempDir copy;
        write_file(copy / "_USER.CTL", DATA());
        write_file(copy / "_USER.IDX", INDEX());
        DRAM_BLOCK other(USER_BLOCK(copy.path() + "/"));
        ASSERT_EQ(DRAM(DRAM_CODE_OPEN, other.get()), 0);
        for (const auto& [name, state] : model) {
            if (state != NAME_STATE::LIVE) {
                EXPECT_EQ(ADD_USER(other.get(), name), 0) << name << " cannot be added";
            }
        }
    }

    // A live name, picked by R; the pool's first name when none is live.
    const std::string& LIVE_NAME(uint32_t r) {
        std::vector<const std::string*> live;
        for (const auto& [name, state] : model) {
            if (state == NAME_STATE::LIVE) live.push_back(&name);
        }
        return live.empty() ? pool[0] : *live[r % live.size()];
    }
    bool ANY_DELETED() const {
        for (const auto& entry : model) {
            if (entry.second == NAME_STATE::DELETED) return true;
        }
        return false;
    }

    std::vector<std::string> pool;
    std::map<std::string, NAME_STATE> model;
};

// The data file is kept at a few records, so that names keep giving their records
// to others and getting them back: once it holds them, a new name's add that would
// grow it deletes a live name instead, and a new name's append is a plain add.
constexpr long MOST_RECORDS = 4;

TEST_F(RandomSequences, EveryStepLeavesThePairAsTheModelSays) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        std::string trail;
        for (int step = 0; step < 300; ++step) {
            const std::string& name = pool[random() % pool.size()];
            const uint32_t pick = random() % 100;
            const bool full = FILE_SIZE(CTL()) / USER_RECORD_SIZE - 1 >= MOST_RECORDS;
            const bool grows = full && model[name] == NAME_STATE::ABSENT;
            if (pick < 40 && grows && !ANY_DELETED()) {
                const std::string& live = LIVE_NAME(random());
                trail += "delete " + live + "; ";
                DELETE(live);
            } else if (pick < 40) {
                const bool append = pick < 10 && !grows;
                trail += (append ? "append " : "add ") + name + "; ";
                ADD(name, append);
            } else if (pick < 65) {
                trail += "delete " + name + "; ";
                DELETE(name);
            } else if (pick < 90) {
                trail += "undelete " + name + "; ";
                UNDELETE(name);
            } else {
                trail += "reorg; ";
                EXPECT_EQ(DRAM(DRAM_CODE_REORG, fcb), 0);
            }
            VERIFY();
            ASSERT_FALSE(HasFailure()) << "seed " << seed << ": " << trail;
        }
        ASSERT_EQ(DRAM(DRAM_CODE_CLOSE, fcb), 0);
        std::remove(CTL().c_str());
        std::remove(IDX().c_str());
        CREATE_PAIR();
        for (auto& entry : model) entry.second = NAME_STATE::ABSENT;
    }
}

}  // namespace
