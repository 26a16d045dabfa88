// The add's scans of the index through a mapping of the index file: the same bytes
// whether the index is mapped or read, the mapping followed through growth, and a
// swap of the index by another block noticed.
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>

#include "dram/dram_fixture.h"

namespace {

int mmaps = 0;

void* counted_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    ++mmaps;
    return dos_real_seams.mmap(address, length, protection, flags, fd, offset);
}

int16_t delete_user(DramFcb* fcb, const std::string& name) {
    set_key(fcb, name);
    return DRAM(dram_code_delete, fcb);
}

std::string user_name(int n) { return "User " + std::to_string(n); }

using IndexMapping = PairTest;

// 400 adds (the index grows at the 378th), every seventh user deleted, and 60 adds
// that take the deleted space found by the scan: the files are the same bytes when the
// index is mapped, when the mapping fails and on a file system whose mappings may not
// show other processes' writes.
TEST_F(IndexMapping, SameFilesWhetherMappedOrRead) {
    struct Case {
        const char* name;
        void (*seam)();
        bool mapped;
    };
    const Case cases[] = {
        {"mapped", [] { dos_seam.mmap = counted_mmap; }, true},
        {"mapping fails",
         [] { dos_seam.mmap = [](void*, size_t, int, int, int, off_t) { ++mmaps; errno = ENOMEM; return MAP_FAILED; }; },
         false},
        {"network file system",
         [] {
             dos_seam.mmap = counted_mmap;
             dos_seam.fstatfs = [](int, struct statfs* fs) { fs->f_type = NFS_SUPER_MAGIC; return 0; };
         },
         false},
    };
    std::string images[3];
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        DRAM(dram_code_close, fcb);
        ::unlink(ctl_path().c_str());
        ::unlink(idx_path().c_str());
        dos_seam = dos_real_seams;
        c.seam();
        mmaps = 0;
        create_pair();
        for (int n = 0; n < 400; ++n) ASSERT_EQ(add_user(fcb, user_name(n)), 0);
        EXPECT_EQ(slot_count(), 2017);
        for (int n = 0; n < 400; n += 7) ASSERT_EQ(delete_user(fcb, user_name(n)), 0);
        for (int n = 400; n < 460; ++n) ASSERT_EQ(add_user(fcb, "New " + std::to_string(n)), 0);
        EXPECT_EQ(data_image().size(), 403u * 512) << "58 of the 60 new users took the deleted users' records";
        for (int n = 1; n < 400; n += 7) EXPECT_EQ(read_user(fcb, user_name(n)), 0);
        if (c.mapped) {
            EXPECT_EQ(mmaps, 2) << "one mapping of each index";
        } else if (i == 2) {
            EXPECT_EQ(mmaps, 0);
        }
        images[i] = data_image() + index_image();
    }
    EXPECT_EQ(images[1], images[0]);
    EXPECT_EQ(images[2], images[0]);
}

// Another block swaps in a rebuilt index and then deletes a user: this block's next add
// finds that user's space in the new index, not in the old one it had mapped.
TEST_F(IndexMapping, IndexSwappedByAnotherBlockIsMappedAfresh) {
    create_pair();
    for (int n = 0; n < 20; ++n) ASSERT_EQ(add_user(fcb, user_name(n)), 0);
    DramFcb* other = user_block(dir.path() + "/");
    ASSERT_EQ(DRAM(dram_code_open, other), 0);
    ASSERT_EQ(DRAM(dram_code_reorg, other), 0);
    ASSERT_EQ(delete_user(other, user_name(5)), 0);
    DRAM(dram_code_close, other);
    RELEASE_FCB(other);
    ASSERT_EQ(add_user(fcb, "Newcomer"), 0);
    EXPECT_EQ(data_image().size(), 21u * 512) << "no record appended";
    EXPECT_EQ(data_image().substr(6 * 512 + 1, 8), "Newcomer") << "user 5's record (record 6) taken";
    EXPECT_EQ(count(), 20);
}

}  // namespace
