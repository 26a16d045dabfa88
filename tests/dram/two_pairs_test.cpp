// Two file pairs used at once in one process: an operation on one pair that runs in
// the middle of an operation on the other leaves both correct, because each block
// keeps its own probe, record buffer and file names.
#include <functional>
#include <utility>

#include "dram/dram_fixture.h"

namespace {

// The inner operation runs once, at the outer operation's first read of its index,
// before that read is done.
int outer_index = -1;
std::function<void()> inner;
long READ_WITH_INNER(int handle, void* buffer, unsigned count) {
    if (handle == outer_index && inner) {
        std::function<void()> run = std::move(inner);
        inner = nullptr;
        run();
    }
    return DOS_RAW_READ(handle, buffer, count);
}

// Pair A, made by the record manager, holds two keys of one home slot, so that the
// read of the second goes past the first; pair B has an empty index of another size.
class TwoPairs : public ::testing::Test {
protected:
    void SetUp() override {
        a = USER_BLOCK(dir_a.path() + "/");
        b = USER_BLOCK(dir_b.path() + "/");
        a->RECORD_LOCKING = b->RECORD_LOCKING = 1;
        ASSERT_EQ(DRAM(DRAM_CODE_CREATE, a), 0);
        second = KEY_WHERE("Second ", [](uint16_t h) { return h % 503 == HASH_OF("First") % 503; });
        ASSERT_EQ(ADD_USER(a, "First"), 0);
        ASSERT_EQ(ADD_USER(a, second), 0);
        a_index = read_file(dir_a / "_USER.IDX");
        write_file(dir_b / "_USER.CTL", std::string(512, '\0'));
        write_file(dir_b / "_USER.IDX", EMPTY_INDEX(1000));
        ASSERT_EQ(DRAM(DRAM_CODE_OPEN, b), 0);
        DOS_SEAM.raw_read = READ_WITH_INNER;
    }
    void TearDown() override {
        inner = nullptr;
        for (DRAM_FCB* block : {a, b}) {
            DRAM(DRAM_CODE_CLOSE, block);
            RELEASE_FCB(block);
        }
    }

    TempDir dir_a;
    TempDir dir_b;
    DRAM_FCB* a = nullptr;
    DRAM_FCB* b = nullptr;
    std::string second;
    std::string a_index;
    SeamGuard seams;
};

// The parameter: true for an add on B inside a read on A, false for the read on A
// inside the add on B.
class Interleaved : public TwoPairs, public ::testing::WithParamInterface<bool> {};

TEST_P(Interleaved, ReadOnOnePairAndAddOnTheOtherBothSucceed) {
    // A key whose home slot differs between the two table sizes.
    const std::string added = KEY_WHERE("Added ", [](uint16_t h) { return h % 1000 != h % 503; });
    int16_t read_result = -2;
    int16_t add_result = -2;
    std::function<void()> read = [&] { read_result = READ_USER(a, second); };
    std::function<void()> add = [&] { add_result = ADD_USER(b, added, 77); };
    const bool read_outside = GetParam();
    outer_index = read_outside ? a->IDX_HANDLE : b->IDX_HANDLE;
    inner = read_outside ? add : read;
    (read_outside ? read : add)();
    ASSERT_FALSE(inner) << "the inner operation did not run";

    EXPECT_EQ(read_result, 0);
    EXPECT_EQ(std::string(a->USER_REC, a->USER_REC + USER_RECORD_SIZE), USER_IMAGE(second));
    EXPECT_EQ(read_file(dir_a / "_USER.IDX"), a_index);
    EXPECT_EQ(add_result, 0);
    std::string b_index = EMPTY_INDEX(1000, 1);
    PUT_SLOT(&b_index, HASH_OF(added) % 1000, ENTRY(0, 0, HASH_OF(added), 1));
    EXPECT_EQ(read_file(dir_b / "_USER.IDX"), b_index);
    EXPECT_EQ(read_file(dir_b / "_USER.CTL"), std::string(512, '\0') + USER_IMAGE(added, 77));
    EXPECT_EQ(READ_USER(b, added), 0);
    EXPECT_EQ(READ_USER(a, "First"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, Interleaved, ::testing::Bool());

}  // namespace
