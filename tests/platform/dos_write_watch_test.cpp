// The watch of an open file's writes: quiet only after a settle that read nothing but
// writes (or a look of the caller's own), until anything more is told.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/seam_guard.h"
#include "common/test_support.h"
#include "platform/dos_write_watch.h"

namespace {

// Runs a DosWriteWatch against a real temporary file, changed through the host's own calls on a
// raw descriptor. The first test takes each kind of change through watch, change, settle and quiet
// in that order. The second swaps the inotify and read seams for failing ones, then puts them back
// to see what state the failure left.
struct Watched {
    TempDir dir;
    std::string path = dir / "_USER.IDX";
    int handle = -1;
    Watched() {
        write_file(path, "index");
        handle = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Watched() { ::close(handle); }
    // Overwrites the first of the five bytes in place, so the file keeps its length and its name.
    void write() const { EXPECT_EQ(::pwrite(handle, "x", 1, 0), 1); }
};

TEST(DosWriteWatchTest, QuietOnlyWhileNothingIsToldAfterASettle) {
    struct Case {
        const char* name;
        void (*before_settle)(const Watched& w);
        bool settled;
    };
    const Case cases[] = {
        {"nothing", [](const Watched&) {}, true},
        {"its own writes", [](const Watched& w) { w.write(); w.write(); }, true},
        {"renamed", [](const Watched& w) { std::rename(w.path.c_str(), (w.path + ".BAK").c_str()); }, false},
        {"another name made", [](const Watched& w) { ::link(w.path.c_str(), (w.path + ".BAK").c_str()); }, false},
        {"another file renamed over it",
         [](const Watched& w) {
             write_file(w.path + ".NDX", "new");
             // The handle stays on the old file, which loses its only name here.
             std::rename((w.path + ".NDX").c_str(), w.path.c_str());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        DosWriteWatch watch;
        ASSERT_TRUE(watch.watch(w.handle));
        EXPECT_FALSE(watch.quiet()) << "not settled yet";
        c.before_settle(w);
        EXPECT_EQ(watch.settle(), c.settled);
        EXPECT_EQ(watch.quiet(), c.settled);
        if (!c.settled) continue;
        w.write();
        EXPECT_FALSE(watch.quiet()) << "a write told";
        // No write comes between the two calls, so the answer must be remembered, not drawn only
        // from events still unread.
        EXPECT_FALSE(watch.quiet()) << "until settled or looked at";
        watch.looked();
        EXPECT_TRUE(watch.quiet());
    }
}

// A watch that cannot be made, and a queue that cannot be read, answer as a write told.
TEST(DosWriteWatchTest, FailuresAreNeverQuiet) {
    SeamGuard seams;
    Watched w;
    DosWriteWatch watch;
    dos_seam.inotify_add_watch = [](int, const char*, uint32_t) { errno = ENOSPC; return -1; };
    EXPECT_FALSE(watch.watch(w.handle));
    EXPECT_FALSE(watch.settle());
    EXPECT_FALSE(watch.quiet());
    dos_seam.inotify_add_watch = dos_real_seams.inotify_add_watch;
    ASSERT_TRUE(watch.watch(w.handle));
    ASSERT_TRUE(watch.settle());
    // The settle above succeeded, so only a read made by quiet() itself can turn the answer.
    dos_seam.read = [](int, void*, size_t) -> ssize_t { errno = EIO; return -1; };
    EXPECT_FALSE(watch.quiet());
    dos_seam.read = dos_real_seams.read;
    // In the first test a look restores quiet after a write; after a failed read it must not, even
    // with reads working again.
    watch.looked();
    EXPECT_FALSE(watch.quiet()) << "the watch was let go";
}

}  // namespace
