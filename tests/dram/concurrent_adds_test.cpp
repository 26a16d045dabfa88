// Two processes adding to one pair at once: the region locks keep every record.
#include <sys/wait.h>
#include <unistd.h>

#include "dram/dram_fixture.h"

namespace {

// Lock and transfer retries wait a hundredth of their time, so the test is quick
// while the waiting process still gives way to the one holding the lock.
void short_pause(unsigned ms) { dos_raw_pause_ms(ms / 100); }

using ConcurrentAdds = PairTest;

TEST_F(ConcurrentAdds, TwoProcessesWithLockingLoseNoRecord) {
    create_pair();
    DRAM(dram_code_close, fcb);
    dos_seam.pause_ms = short_pause;
    constexpr int each = 300;   // together they pass the growth point of 377
    std::string path = dir.path() + "/";
    std::vector<pid_t> children;
    for (const char* prefix : {"Left ", "Right "}) {
        pid_t pid = fork();
        if (pid == 0) {
            DramFcb* block = user_block(path);
            block->RECORD_LOCKING = 1;
            if (DRAM(dram_code_open, block) != 0) _exit(1);
            for (int n = 0; n < each; ++n) {
                if (add_user(block, prefix + std::to_string(n)) != 0) _exit(2);
            }
            _exit(DRAM(dram_code_close, block));
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
    EXPECT_EQ(count(), 2 * each);
    EXPECT_EQ(data_image().size(), (2u * each + 1) * 512);
    EXPECT_EQ(slot_count(), 2017);
    for (const char* prefix : {"left ", "right "}) {
        for (int n = 0; n < each; ++n) EXPECT_EQ(read_user(fcb, prefix + std::to_string(n)), 0) << prefix << n;
    }
}

}  // namespace
