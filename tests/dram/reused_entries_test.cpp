// Re-used entries are markers: a record that went back to its old key must not be
// reached through its old entry by any operation, or a name can become impossible
// to add again.
#include <map>
#include <random>

#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

namespace {

using ReUsedEntries = PairTest;

int16_t run(DramFcb* fcb, int16_t code, const std::string& name) {
    set_key(fcb, name);
    return DRAM(code, fcb);
}

// Add A; delete A; add B (A's record, A's entry a marker); delete B; add A (A's
// record again); delete A. The delete must flag the live entry of A, not the marker.
TEST_F(ReUsedEntries, NameDeletedAfterItsRecordCameBackCanBeAddedAgain) {
    create_pair();
    const std::string a = "abc";
    const std::string b = "xyz";
    ASSERT_NE(hash_of("XYZ") % 503, hash_of("ABC") % 503);
    ASSERT_EQ(add_user(fcb, a), 0);
    ASSERT_EQ(run(fcb, dram_code_delete, a), 0);
    ASSERT_EQ(add_user(fcb, b), 0);
    ASSERT_EQ(run(fcb, dram_code_delete, b), 0);
    ASSERT_EQ(add_user(fcb, a), 0);
    ASSERT_EQ(run(fcb, dram_code_delete, a), 0);
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(1, 1, 0x3994, 1)) << "the marker is left as it was";
    EXPECT_EQ(slot_image(index_image(), 210), entry_image(1, 0, 0x3994, 1)) << "the live entry is deleted";
    EXPECT_EQ(read_user(fcb, a), 1);

    EXPECT_EQ(run(fcb, dram_code_undelete, a), 0);
    EXPECT_EQ(slot_image(index_image(), 153), entry_image(1, 1, 0x3994, 1));
    EXPECT_EQ(slot_image(index_image(), 210), entry_image(0, 0, 0x3994, 1));
    EXPECT_EQ(read_user(fcb, a), 0);
    ASSERT_EQ(run(fcb, dram_code_delete, a), 0);
    EXPECT_EQ(add_user(fcb, a, 7), 0);
    EXPECT_EQ(read_user(fcb, a), 0);
    EXPECT_EQ(DRAM(dram_code_reorg, fcb), 0);
    EXPECT_EQ(read_user(fcb, a), 0);
    EXPECT_EQ(get_u32(fcb->USER_REC + USER_CALLER_NO), 7u);
}

// An entry marked re-used whose record still holds the name, with no entry of its
// own for that record, is not the name's: delete and undelete pass over it.
TEST_F(ReUsedEntries, DeleteAndUndeletePassOverAMarker) {
    std::string idx = empty_index(503, 1);
    put_slot(&idx, 153, entry_image(1, 1, 0x3994, 1));
    open_pair(std::string(512, '\0') + user_image("abc", 0, 1), idx);
    const std::string data = data_image();
    EXPECT_EQ(run(fcb, dram_code_undelete, "abc"), -1);
    EXPECT_EQ(run(fcb, dram_code_delete, "abc"), -1);
    EXPECT_EQ(index_image(), idx);
    EXPECT_EQ(data_image(), data);
}

// Random add, delete, undelete and reorganisation sequences against a model of the
// pair: what each name of a small pool is. A deleted name whose record an add gives
// to another name becomes absent; the model learns which one from the reads and
// checks that an add gave away at most the one record it needed.
enum class NameState { absent, live, deleted };

class RandomSequences : public PairTest {
protected:
    void SetUp() override {
        PairTest::SetUp();
        create_pair();
        const uint16_t abc = hash_of("ABC");
        // Names that share abc's first slot, and one that shares its whole hash.
        pool = {"abc", "xyz", "Sam", "Ann",
                key_where("s", [&](uint16_t h) { return h % 503 == abc % 503 && h != abc; }),
                key_where("t", [&](uint16_t h) { return h % 503 == abc % 503 && h != abc; }),
                key_where("u", [&](uint16_t h) { return h == abc; })};
        for (const std::string& name : pool) model[name] = NameState::absent;
    }

    void add(const std::string& name, bool append) {
        const NameState before = model[name];
        const long size = file_size(ctl_path());
        int16_t result = add_user(fcb, name, 0, append ? dram_code_add_append : dram_code_add);
        if (before == NameState::live) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(fcb->refusal, dram_refusal_key_held);
            return;
        }
        ASSERT_EQ(result, 0) << "refusal " << fcb->refusal;
        model[name] = NameState::live;
        int deleted = 0;
        int given_away = 0;
        for (auto& [other, state] : model) {
            if (state != NameState::deleted) continue;
            ++deleted;
            if (read_user(fcb, other) == -1) {
                state = NameState::absent;
                ++given_away;
            }
        }
        const bool appended = file_size(ctl_path()) == size + user_record_size;
        if (before == NameState::deleted) {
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
        NameState& state = model[name];
        set_key(fcb, name);
        EXPECT_EQ(DRAM(dram_code_delete, fcb), state == NameState::absent ? -1 : 0);
        if (state != NameState::absent) state = NameState::deleted;
    }

    void undelete(const std::string& name) {
        NameState& state = model[name];
        set_key(fcb, name);
        EXPECT_EQ(DRAM(dram_code_undelete, fcb), state == NameState::absent ? -1 : 0);
        if (state != NameState::absent) state = NameState::live;
    }

    // The checker finds the pair sound, every name reads as the model says, and in a
    // copy of the pair every name that is not live can be added.
    void verify() {
        std::string lines;
        for (const std::string& line : check_pair(fcb).problems) lines += line + "\n";
        EXPECT_EQ(lines, "");
        const int16_t expected[] = {-1, 0, 1};
        for (const auto& [name, state] : model) {
            EXPECT_EQ(read_user(fcb, name), expected[static_cast<int>(state)]) << name;
        }
        TempDir copy;
        write_file(copy / "_USER.CTL", data_image());
        write_file(copy / "_USER.IDX", index_image());
        DramBlock other(user_block(copy.path() + "/"));
        ASSERT_EQ(DRAM(dram_code_open, other.get()), 0);
        for (const auto& [name, state] : model) {
            if (state != NameState::live) {
                EXPECT_EQ(add_user(other.get(), name), 0) << name << " cannot be added";
            }
        }
    }

    // A live name, picked by R; the pool's first name when none is live.
    const std::string& live_name(uint32_t r) {
        std::vector<const std::string*> live;
        for (const auto& [name, state] : model) {
            if (state == NameState::live) live.push_back(&name);
        }
        return live.empty() ? pool[0] : *live[r % live.size()];
    }
    bool any_deleted() const {
        for (const auto& entry : model) {
            if (entry.second == NameState::deleted) return true;
        }
        return false;
    }

    std::vector<std::string> pool;
    std::map<std::string, NameState> model;
};

// The data file is kept at a few records, so that names keep giving their records
// to others and getting them back: once it holds them, a new name's add that would
// grow it deletes a live name instead, and a new name's append is a plain add.
constexpr long most_records = 4;

TEST_F(RandomSequences, EveryStepLeavesThePairAsTheModelSays) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        std::string trail;
        for (int step = 0; step < 300; ++step) {
            const std::string& name = pool[random() % pool.size()];
            const uint32_t pick = random() % 100;
            const bool full = file_size(ctl_path()) / user_record_size - 1 >= most_records;
            const bool grows = full && model[name] == NameState::absent;
            if (pick < 40 && grows && !any_deleted()) {
                const std::string& live = live_name(random());
                trail += "delete " + live + "; ";
                DELETE(live);
            } else if (pick < 40) {
                const bool append = pick < 10 && !grows;
                trail += (append ? "append " : "add ") + name + "; ";
                add(name, append);
            } else if (pick < 65) {
                trail += "delete " + name + "; ";
                DELETE(name);
            } else if (pick < 90) {
                trail += "undelete " + name + "; ";
                undelete(name);
            } else {
                trail += "reorg; ";
                EXPECT_EQ(DRAM(dram_code_reorg, fcb), 0);
            }
            verify();
            ASSERT_FALSE(HasFailure()) << "seed " << seed << ": " << trail;
        }
        ASSERT_EQ(DRAM(dram_code_close, fcb), 0);
        std::remove(ctl_path().c_str());
        std::remove(idx_path().c_str());
        create_pair();
        for (auto& entry : model) entry.second = NameState::absent;
    }
}

}  // namespace
