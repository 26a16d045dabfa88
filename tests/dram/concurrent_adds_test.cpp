// Two processes adding to one pair at once: the region locks keep every record.
#include <sys/wait.h>
#include <unistd.h>

#include "dram/dram_fixture.h"

namespace {

// Lock and transfer retries wait a hundredth of their time, so the test is quick
// while the waiting process still gives way to the one holding the lock.
void SHORT_PAUSE(unsigned ms) { DOS_RAW_PAUSE_MS(ms / 100); }

using ConcurrentAdds = PairTest;

TEST_F(ConcurrentAdds, TwoProcessesWithLockingLoseNoRecord) {
    CREATE_PAIR();
    DRAM(DRAM_CODE_CLOSE, fcb);
    DOS_SEAM.pause_ms = SHORT_PAUSE;
    constexpr int EACH = 300;   // together they pass the growth point of 377
    std::string path = dir.path() + "/";
    std::vector<pid_t> children;
    for (const char* prefix : {"Left ", "Right "}) {
        pid_t pid = fork();
        if (pid == 0) {
            DRAM_FCB* block = USER_BLOCK(path);
            block->RECORD_LOCKING = 1;
            if (DRAM(DRAM_CODE_OPEN, block) != 0) _exit(1);
            for (int n = 0; n < EACH; ++n) {
                if (ADD_USER(block, prefix + std::to_string(n)) != 0) _exit(2);
            }
            _exit(DRAM(DRAM_CODE_CLOSE, block));
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 0);
    EXPECT_EQ(COUNT(), 2 * EACH);
    EXPECT_EQ(DATA().size(), (2u * EACH + 1) * 512);
    EXPECT_EQ(SLOTS(), 2017);
    for (const char* prefix : {"left ", "right "}) {
        for (int n = 0; n < EACH; ++n) EXPECT_EQ(READ_USER(fcb, prefix + std::to_string(n)), 0) << prefix << n;
    }
}

}  // namespace
