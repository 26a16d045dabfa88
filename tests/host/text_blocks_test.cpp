// Whole reads of a file: the length the open found spares the read that finds the end.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/scoped_env.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "host/text_blocks.h"
#include "platform/dos_file.h"
#include "platform/dos_handle.h"

namespace {

int reads_made = 0;
int fail_at_read = 0;  // the first read that fails with EIO, as does every one after it; 0 for none

ssize_t counted_read(int fd, void* buffer, std::size_t count) {
    if (++reads_made >= fail_at_read && fail_at_read > 0) {
        errno = EIO;
        return -1;
    }
    // Short pieces, as a network file system may give them.
    return dos_real_seams.read(fd, buffer, count < 4000 ? count : 4000);
}

// The rest of a file is read in one call when its length is known and the file has
// that length; a file longer than was known (it grew) or a length not known reads on
// to the end; a failure after the first piece fails the read.
TEST(ReadRest, AKnownLengthIsReadInOneCall) {
    struct Case {
        size_t on_disk;
        int64_t known;
        int fail_at;
        bool read;
        int reads;
    };
    for (const Case& c : {Case{10, 10, 0, true, 1}, Case{0, 0, 0, true, 1}, Case{10, 5, 0, true, 3},
                          Case{10, -1, 0, true, 2}, Case{9000, 9000, 0, true, 3}, Case{9000, 9000, 2, false, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.on_disk << " known " << c.known << " failing " << c.fail_at);
        TempDir dir;
        ScopedEnv drive{"MEMOCAST_DRIVE_C", dir.path().c_str()};
        std::string bytes;
        for (size_t i = 0; i < c.on_disk; ++i) bytes += static_cast<char>('a' + i % 26);
        write_file(dir / "F.TXT", bytes);
        DosHandle handle(dos_open("C:\\F.TXT", dos_read_only));
        ASSERT_TRUE(handle.is_open());
        SeamGuard seams;
        dos_seam.read = counted_read;
        reads_made = 0;
        fail_at_read = c.fail_at;
        std::string read;
        EXPECT_EQ(read_rest(handle.get(), read, c.known), c.read);
        EXPECT_EQ(reads_made, c.reads);
        if (c.read) {
            EXPECT_EQ(read, bytes);
        }
    }
}

}  // namespace
