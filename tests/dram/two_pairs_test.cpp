// Two file pairs used at once in one process: an operation on one pair that runs in
// the middle of an operation on the other leaves both correct, because each block
// keeps its own probe, record buffer and file names.
#include <functional>
#include <utility>

#include "dram/dram_fixture.h"

namespace {

// The inner operation runs once, at the outer operation's first transfer of its data
// file (the read's fetch of a record in the middle of its probe, the add's write of
// its record after its probe), before that transfer is done.
int outer_data = -1;
std::function<void()> inner;
void run_inner(int handle) {
    if (handle == outer_data && inner) {
        std::function<void()> run = std::move(inner);
        inner = nullptr;
        run();
    }
}
ssize_t read_with_inner(int handle, void* buffer, size_t count, off_t offset) {
    run_inner(handle);
    return dos_real_seams.pread(handle, buffer, count, offset);
}
ssize_t write_with_inner(int handle, const void* buffer, size_t count, off_t offset) {
    run_inner(handle);
    return dos_real_seams.pwrite(handle, buffer, count, offset);
}

// Pair A, made by the record manager, holds two keys of one home slot, so that the
// read of the second goes past the first; pair B has an empty index of another size.
class TwoPairs : public ::testing::Test {
protected:
    void SetUp() override {
        a = user_block(dir_a.path() + "/");
        b = user_block(dir_b.path() + "/");
        a->RECORD_LOCKING = b->RECORD_LOCKING = 1;
        ASSERT_EQ(DRAM(dram_code_create, a), 0);
        second = key_where("Second ", [](uint16_t h) { return h % 503 == hash_of("First") % 503; });
        ASSERT_EQ(add_user(a, "First"), 0);
        ASSERT_EQ(add_user(a, second), 0);
        a_index = read_file(dir_a / "_USER.IDX");
        write_file(dir_b / "_USER.CTL", std::string(512, '\0'));
        write_file(dir_b / "_USER.IDX", empty_index(2017));
        ASSERT_EQ(DRAM(dram_code_open, b), 0);
        dos_seam.pread = read_with_inner;
        dos_seam.pwrite = write_with_inner;
    }
    void TearDown() override {
        inner = nullptr;
        for (DramFcb* block : {a, b}) {
            DRAM(dram_code_close, block);
            RELEASE_FCB(block);
        }
    }

    TempDir dir_a;
    TempDir dir_b;
    DramFcb* a = nullptr;
    DramFcb* b = nullptr;
    std::string second;
    std::string a_index;
    SeamGuard seams;
};

// The parameter: true for an add on B inside a read on A, false for the read on A
// inside the add on B.
class Interleaved : public TwoPairs, public ::testing::WithParamInterface<bool> {};

TEST_P(Interleaved, ReadOnOnePairAndAddOnTheOtherBothSucceed) {
    // A key whose home slot differs between the two table sizes.
    const std::string added = key_where("Added ", [](uint16_t h) { return h % 2017 != h % 503; });
    int16_t read_result = -2;
    int16_t add_result = -2;
    std::function<void()> read = [&] { read_result = read_user(a, second); };
    std::function<void()> add = [&] { add_result = add_user(b, added, 77); };
    const bool read_outside = GetParam();
    outer_data = read_outside ? a->DAT_HANDLE : b->DAT_HANDLE;
    inner = read_outside ? add : read;
    (read_outside ? read : add)();
    ASSERT_FALSE(inner) << "the inner operation did not run";

    EXPECT_EQ(read_result, 0);
    EXPECT_EQ(std::string(a->USER_REC, a->USER_REC + user_record_size), user_image(second));
    EXPECT_EQ(read_file(dir_a / "_USER.IDX"), a_index);
    EXPECT_EQ(add_result, 0);
    std::string b_index = empty_index(2017, 1);
    put_slot(&b_index, hash_of(added) % 2017, entry_image(0, 0, hash_of(added), 1));
    EXPECT_EQ(read_file(dir_b / "_USER.IDX"), b_index);
    EXPECT_EQ(read_file(dir_b / "_USER.CTL"), std::string(512, '\0') + user_image(added, 77));
    EXPECT_EQ(read_user(b, added), 0);
    EXPECT_EQ(read_user(a, "First"), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, Interleaved, ::testing::Bool());

}  // namespace
