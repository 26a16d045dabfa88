// The add's memory that the index holds no deleted space: kept while the watch of the
// index's writes is quiet, so that adds into an index without deletes skip the search,
// and forgotten at anything the watch tells, so that space freed by another block or
// process is reused exactly as the search would reuse it.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>

#include <random>

#include "dram/dram_fixture.h"

namespace {

std::string user_name(int n) { return "User " + std::to_string(n); }

int16_t delete_user(DramFcb* fcb, const std::string& name) {
    set_key(fcb, name);
    return DRAM(dram_code_delete, fcb);
}

int16_t undelete_user(DramFcb* fcb, const std::string& name) {
    set_key(fcb, name);
    return DRAM(dram_code_undelete, fcb);
}

// Two blocks on one pair, as two nodes, in a fixed random run of adds, deletes and
// undeletes: the files and every result are the same whether the adds may remember
// (a watch made) or search every time (no watch can be made).
TEST_F(PairTest, TwoBlocksGiveTheFilesOfAnAddThatAlwaysSearches) {
    const auto run = [&](bool watched) {
        SeamGuard guard;
        if (!watched) dos_seam.inotify_init1 = [](int) { errno = EMFILE; return -1; };
        DRAM(dram_code_close, fcb);
        ::unlink(ctl_path().c_str());
        ::unlink(idx_path().c_str());
        create_pair();
        DramFcb* other = user_block(dir.path() + "/");
        fcb->RECORD_LOCKING = other->RECORD_LOCKING = 1;
        EXPECT_EQ(DRAM(dram_code_open, other), 0);
        std::mt19937 random(7);
        std::string trail;
        for (int step = 0; step < 1500; ++step) {
            DramFcb* block = random() % 3 == 0 ? other : fcb;
            const std::string name = user_name(static_cast<int>(random() % 700));
            const uint32_t pick = random() % 10;
            const int16_t result = pick < 7 ? add_user(block, name) : pick < 9 ? delete_user(block, name) : undelete_user(block, name);
            trail += std::to_string(result) + " ";
        }
        DRAM(dram_code_close, other);
        RELEASE_FCB(other);
        return trail + data_image() + index_image();
    };
    const std::string searched = run(false);
    EXPECT_EQ(slot_count(), 2017) << "the run grows the index";
    EXPECT_EQ(run(true), searched);
}

// A block that adds once (memotool's users add) makes no watch, whose queue would cost
// milliseconds to close; the second add that finds no deleted space makes it.
TEST_F(PairTest, WatchMadeAtTheSecondSearchInVain) {
    static int queues = 0;
    queues = 0;
    dos_seam.inotify_init1 = [](int flags) {
        ++queues;
        return dos_real_seams.inotify_init1(flags);
    };
    create_pair();
    ASSERT_EQ(add_user(fcb, user_name(1)), 0);
    EXPECT_EQ(queues, 0);
    ASSERT_EQ(add_user(fcb, user_name(2)), 0);
    EXPECT_EQ(queues, 1);
}

// A deleted entry written where the watch is not told (through a writable shared
// mapping, its handle still open): the next add appends while the watch is quiet, and reuses the deleted
// user's record as the search finds it once the watch tells anything, or is gone.
TEST_F(PairTest, AddSearchesAgainAtAnythingTheWatchTells) {
    struct Case {
        const char* name;
        void (*seam)();
        bool reused;
    };
    static int queue = -1;
    static int watch = -1;
    const Case cases[] = {
        {"quiet", [] {}, false},
        {"a write told",
         [] {
             dos_seam.read = [](int fd, void* buffer, size_t count) -> ssize_t {
                 if (fd != queue) return dos_real_seams.read(fd, buffer, count);
                 dos_seam.read = dos_real_seams.read;
                 inotify_event told{watch, IN_MODIFY, 0, 0};
                 std::memcpy(buffer, &told, sizeof told);
                 return sizeof told;
             };
         },
         true},
        {"the queue overflowed",
         [] {
             dos_seam.read = [](int fd, void* buffer, size_t count) -> ssize_t {
                 if (fd != queue) return dos_real_seams.read(fd, buffer, count);
                 dos_seam.read = dos_real_seams.read;
                 inotify_event told{-1, IN_Q_OVERFLOW, 0, 0};
                 std::memcpy(buffer, &told, sizeof told);
                 return sizeof told;
             };
         },
         true},
        {"the queue cannot be read",
         [] {
             dos_seam.read = [](int fd, void* buffer, size_t count) -> ssize_t {
                 if (fd != queue) return dos_real_seams.read(fd, buffer, count);
                 errno = EIO;
                 return -1;
             };
         },
         true},
        {"no watch can be made",
         [] { dos_seam.inotify_add_watch = [](int, const char*, uint32_t) { errno = ENOSPC; return -1; }; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeamGuard guard;
        DRAM(dram_code_close, fcb);
        ::unlink(ctl_path().c_str());
        ::unlink(idx_path().c_str());
        dos_seam.inotify_init1 = [](int flags) { return queue = dos_real_seams.inotify_init1(flags); };
        dos_seam.inotify_add_watch = [](int fd, const char* path, uint32_t mask) {
            return watch = dos_real_seams.inotify_add_watch(fd, path, mask);
        };
        if (std::string(c.name) == "no watch can be made") c.seam();
        create_pair();
        for (int n = 0; n < 10; ++n) ASSERT_EQ(add_user(fcb, user_name(n)), 0);
        // User 3 (record 4) deleted behind the watch's back.
        const std::string deleted = user_name(3);
        const uint16_t slot = hash_of(deleted) % 503;
        int index = ::open(idx_path().c_str(), O_RDWR);
        auto* bytes = static_cast<uint8_t*>(::mmap(nullptr, file_size(idx_path()), PROT_READ | PROT_WRITE, MAP_SHARED, index, 0));
        ASSERT_NE(bytes, MAP_FAILED);
        ASSERT_EQ(get_u16(bytes + slot_offset(slot) + 4), 4);
        bytes[slot_offset(slot)] = 1;
        ::munmap(bytes, file_size(idx_path()));
        std::string data = data_image();
        data[4 * 512] = 1;
        write_file(ctl_path(), data);
        if (std::string(c.name) != "no watch can be made") c.seam();
        ASSERT_EQ(add_user(fcb, "Newcomer"), 0);
        ::close(index);   // told: a handle open for writing closed
        if (c.reused) {
            EXPECT_EQ(data_image().size(), 11u * 512);
            EXPECT_EQ(data_image().substr(4 * 512 + 1, 8), "Newcomer");
        } else {
            EXPECT_EQ(data_image().size(), 12u * 512) << "appended: the search was skipped";
        }
    }
}

}  // namespace
