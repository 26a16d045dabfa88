// The order in which the record manager's changes reach the disk: every write that a
// later one depends on is flushed before the later one is made, so that a power loss,
// which keeps any part of what was not flushed, leaves no more than a kill between
// the two leaves. Each write and flush is noted by the file it goes to: d/D the data
// file's write/flush, i/I the index's, n/N the temporary new index's, / a directory's
// flush.
#include <cctype>

#include "dram/dram_fixture.h"

namespace {

std::string events;

// The letter of the file behind HANDLE, by its extension; '/' for a directory.
char file_letter(int handle) {
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISDIR(st.st_mode)) return '/';
    char path[512];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(handle)).c_str(), path, sizeof path - 1);
    const std::string name(path, length > 0 ? static_cast<size_t>(length) : 0);
    const std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : "";
    return extension == ".CTL" ? 'd' : extension == ".IDX" ? 'i' : extension == ".NDX" ? 'n' : '?';
}

long noted_write(int handle, const void* bytes, unsigned count) {
    events += file_letter(handle);
    return dos_raw_write(handle, bytes, count);
}
long noted_write_at(int handle, int64_t offset, const void* bytes, unsigned count) {
    events += file_letter(handle);
    return dos_raw_write_at(handle, offset, bytes, count);
}

int noted_fsync(int fd) {
    const char letter = file_letter(fd);
    events += letter == '/' ? '/' : static_cast<char>(std::toupper(letter));
    return dos_real_seams.fsync(fd);
}

// The writes and flushes that OPERATION makes on the pair of the open block FCB.
std::string events_of(DramFcb* fcb, const std::function<int16_t(DramFcb*)>& operation) {
    SeamGuard seams;
    events.clear();
    dos_seam.raw_write = noted_write;
    dos_seam.raw_write_at = noted_write_at;
    dos_seam.fsync = noted_fsync;
    EXPECT_EQ(operation(fcb), 0);
    return events;
}

// Each operation on a new pair with a live "kept" and a deleted "gone".
TEST(WriteOrder, EachWriteIsOnTheDiskBeforeTheWritesThatNameIt) {
    struct Case {
        const char* name;
        std::function<int16_t(DramFcb*)> operation;
        std::string events;
    };
    const Case cases[] = {
        // The record, its entry, then the record count.
        {"add at the end", [](DramFcb* f) { return add_user(f, "new", 0, dram_code_add_append); }, "dDiIi"},
        // The deleted entry marked re-used, then its record given to the new name.
        {"add over a deleted record", [](DramFcb* f) { return add_user(f, "new"); }, "iIdDiIi"},
        // The record marked deleted before its entry: never a deleted entry over a live record.
        {"delete", [](DramFcb* f) { set_key(f, "kept"); return DRAM(dram_code_delete, f); }, "dDi"},
        // The entry live before the record: never a live record under a deleted entry.
        {"undelete", [](DramFcb* f) { set_key(f, "gone"); return DRAM(dram_code_undelete, f); }, "iId"},
        // The new table whole on the disk before it is swapped in, and the swap after.
        {"reorg", [](DramFcb* f) { return DRAM(dram_code_reorg, f); }, "nnnnN/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DramBlock block = user_file_block(dir.path() + "/");
        ASSERT_EQ(DRAM(dram_code_create, block.get()), 0);
        ASSERT_EQ(add_user(block.get(), "kept"), 0);
        ASSERT_EQ(add_user(block.get(), "gone"), 0);
        set_key(block.get(), "gone");
        ASSERT_EQ(DRAM(dram_code_delete, block.get()), 0);
        EXPECT_EQ(events_of(block.get(), c.operation), c.events);
    }
}

// The add that takes the count past three quarters of the table grows the index after
// its own writes: the new table (the empty table, its header and the one entry) is
// flushed before the swap, and the directory after it.
using GrownIndex = PairTest;

TEST_F(GrownIndex, IsOnTheDiskBeforeItTakesTheIndexName) {
    open_pair(std::string(512, '\0'), empty_index(503, 377));
    EXPECT_EQ(events_of(fcb, [](DramFcb* f) { return add_user(f, "new", 0, dram_code_add_append); }),
              "dDiIi" "nnnN/");
    EXPECT_EQ(slot_count(), 2017);
}

}  // namespace
