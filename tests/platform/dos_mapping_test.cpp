// The read-only shared mapping: what it shows, when it is made afresh, and the file
// systems and failures for which it is refused.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "common/test_support.h"
#include "platform/dos_mapping.h"

namespace {

int mmaps = 0;
int munmaps = 0;

void* counted_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    ++mmaps;
    return dos_real_seams.mmap(address, length, protection, flags, fd, offset);
}

int counted_munmap(void* address, size_t length) {
    ++munmaps;
    return dos_real_seams.munmap(address, length);
}

class DosMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mmaps = munmaps = 0;
        dos_seam.mmap = counted_mmap;
        dos_seam.munmap = counted_munmap;
        write_file(dir / "F.IDX", "abcdef");
        handle = ::open((dir / "F.IDX").c_str(), O_RDWR);
        ASSERT_GE(handle, 0);
    }
    void TearDown() override { ::close(handle); }
    std::string shown(DosMapping& mapping) {
        int64_t length = -1;
        const uint8_t* bytes = mapping.view(handle, &length);
        return bytes == nullptr ? "(none)" : std::string(reinterpret_cast<const char*>(bytes), length);
    }

    SeamGuard seams;
    TempDir dir;
    int handle = -1;
};

// Writes through any handle show at once; the mapping is kept while the file keeps its
// length and made afresh when it changes; the owner unmaps it when it goes.
TEST_F(DosMappingTest, ShowsEveryWriteAndFollowsTheLength) {
    {
        DosMapping mapping;
        EXPECT_EQ(shown(mapping), "abcdef");
        int other = ::open((dir / "F.IDX").c_str(), O_RDWR);
        ASSERT_EQ(::pwrite(other, "X", 1, 2), 1);
        EXPECT_EQ(shown(mapping), "abXdef");
        EXPECT_EQ(mmaps, 1);
        ASSERT_EQ(::pwrite(other, "gh", 2, 6), 2);
        ::close(other);
        EXPECT_EQ(shown(mapping), "abXdefgh");
        EXPECT_EQ(mmaps, 2);
        EXPECT_EQ(munmaps, 1);
        DosMapping moved = std::move(mapping);
        EXPECT_EQ(shown(mapping), "abXdefgh") << "the emptied owner maps anew";
        EXPECT_EQ(mmaps, 3);
    }
    EXPECT_EQ(munmaps, 3);
}

// A file that is another file now (a swap by rename) is mapped afresh, whatever the
// handle's number.
TEST_F(DosMappingTest, AnotherFileOnTheSameHandleIsMappedAfresh) {
    DosMapping mapping;
    EXPECT_EQ(shown(mapping), "abcdef");
    write_file(dir / "G.IDX", "uvwxyz");
    int other = ::open((dir / "G.IDX").c_str(), O_RDWR);
    ASSERT_EQ(::dup2(other, handle), handle);
    ::close(other);
    EXPECT_EQ(shown(mapping), "uvwxyz");
    EXPECT_EQ(mmaps, 2);
}

// A network client's file system, one that cannot be told, a failed mapping and an
// empty file give no mapping; the next look maps once the cause is gone.
TEST_F(DosMappingTest, RefusedWhereItMayNotSeeOtherWrites) {
    struct Case {
        const char* name;
        void (*seam)();
    };
    const Case cases[] = {
        {"NFS", [] { dos_seam.fstatfs = [](int, struct statfs* fs) { fs->f_type = NFS_SUPER_MAGIC; return 0; }; }},
        {"CIFS", [] { dos_seam.fstatfs = [](int, struct statfs* fs) { fs->f_type = 0xFF534D42; return 0; }; }},
        {"no file system told", [] { dos_seam.fstatfs = [](int, struct statfs*) { errno = EIO; return -1; }; }},
        {"mmap fails",
         [] { dos_seam.mmap = [](void*, size_t, int, int, int, off_t) { errno = ENOMEM; return MAP_FAILED; }; }},
        {"no status", [] { dos_seam.fstat = [](int, struct stat*) { errno = EIO; return -1; }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosMapping mapping;
        EXPECT_EQ(shown(mapping), "abcdef");
        c.seam();
        ASSERT_EQ(::pwrite(handle, "gh", 2, 6), 2) << "a new length, so that the mapping is made afresh";
        EXPECT_EQ(shown(mapping), "(none)");
        dos_seam = dos_real_seams;
        dos_seam.mmap = counted_mmap;
        dos_seam.munmap = counted_munmap;
        EXPECT_EQ(shown(mapping), "abcdefgh");
        ASSERT_EQ(::ftruncate(handle, 6), 0);
    }
    EXPECT_EQ(munmaps, mmaps);
    ASSERT_EQ(::ftruncate(handle, 0), 0);
    DosMapping mapping;
    EXPECT_EQ(shown(mapping), "(none)") << "an empty file";
}

}  // namespace
