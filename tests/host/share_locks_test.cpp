// The start-up lock test and the retried whole-file locks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/fake_clock.h"
#include "common/scoped_env.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "host/share_locks.h"
#include "host/spare_routines.h"
#include "platform/dos_file.h"

namespace {

// The work file is only ever made new, in the current directory as elsewhere: a
// file or a link already at its name is neither followed, emptied nor removed, and
// the numbered name the run made instead is gone afterwards.
TEST(ShareDetection, LocksWorkAndOnlyTheWorkFileMadeIsRemoved) {
    TempDir dir;
    InDirectory here(dir.path());
    TempDir elsewhere;
    write_file(elsewhere / "target", "someone's data");
    write_file(dir / "@@$work$.{x}", "left by someone else");
    ASSERT_EQ(symlink((elsewhere / "target").c_str(), (dir / "@@$work$.{x}1").c_str()), 0);
    EXPECT_EQ(IS_SHARE_LOADED(), 1);
    EXPECT_EQ(read_file(dir / "@@$work$.{x}"), "left by someone else");
    EXPECT_EQ(read_file(elsewhere / "target"), "someone's data");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "@@$work$.{x}1"));
    EXPECT_FALSE(file_exists(dir / "@@$work$.{x}2"));
}

TEST(ShareDetection, TestLockHeldByAnotherProvesLocksWork) {
    TempDir dir;
    InDirectory here(dir.path());
    write_file(dir / SHARE_TEST, "");
    int other = dos_open(dir / SHARE_TEST, dos_read_write);
    ASSERT_GE(other, 0);
    ASSERT_EQ(dos_lock(other, 0, whole_file), dos_lock_done);
    EXPECT_EQ(IS_SHARE_LOADED(), 1);
    dos_close(other);
}

TEST(ShareDetection, UnwritableDirectoryUsesTheTemporaryDirectory) {
    // Two ways the current directory refuses the work file: a read-only directory
    // (which root may still write), and a directory of the work file's name (which
    // nobody can). The temporary directory is shared: an entry already standing at
    // the name there is never emptied or removed. A TMPDIR that is gone leaves /tmp.
    struct {
        bool blocked_by_name, tmpdir_gone;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (auto [blocked_by_name, tmpdir_gone] : cases) {
        int16_t DOSSHARE = 0;
        TempDir dir;
        TempDir tmp;
        make_dirs(dir / "ro");
        if (blocked_by_name) make_dirs(dir / ("ro/" + std::string(SHARE_TEST)));
        write_file(tmp / SHARE_TEST, "someone else's");
        ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
        {
            InDirectory here(dir / "ro");
            ScopedEnv tmpdir("TMPDIR", tmpdir_gone ? (tmp / "gone").c_str() : tmp.path().c_str());
            DOSSHARE = IS_SHARE_LOADED();
        }
        chmod((dir / "ro").c_str(), 0755);
        EXPECT_EQ(DOSSHARE, 1) << blocked_by_name;
        EXPECT_EQ(read_file(tmp / SHARE_TEST), "someone else's") << blocked_by_name;
        EXPECT_FALSE(file_exists(tmp / (std::string(SHARE_TEST) + "1"))) << blocked_by_name;
        EXPECT_EQ(file_exists(dir / ("ro/" + std::string(SHARE_TEST))), blocked_by_name);
    }
}

class Locks : public ::testing::Test {
protected:
    Locks() {
        write_file(dir / "F", "data");
        mine = dos_open(dir / "F", dos_read_write);
        other = dos_open(dir / "F", dos_read_write);
    }
    ~Locks() override {
        dos_close(mine);
        dos_close(other);
    }
    SeamGuard seams;
    TempDir dir;
    int mine, other;
    int16_t DOSSHARE = 1;
};

TEST_F(Locks, WithoutSharingNothingIsAskedAndNothingWaits) {
    ASSERT_EQ(dos_lock(other, 0, whole_file), dos_lock_done);
    DOSSHARE = 0;
    FakeClock& clock = seams.install_fake_clock();
    EXPECT_EQ(LOCKFILE(DOSSHARE, mine, 0, whole_file, "F"), 0);
    EXPECT_EQ(UNLOCKFILE(DOSSHARE, mine, 0, whole_file, "F"), 0);
    EXPECT_EQ(clock.waited_ms(), 0u);
}

// The holder lets go after 1.2 s or 3 s of the waiting: the range is had within
// about 50 ms of its release, without a message, whether the wait blocks on a timer or,
// when the system gives no timer, asks again after pauses.
TEST_F(Locks, RangeReleasedLaterIsObtainedWithoutMessage) {
    for (bool timer : {true, false}) {
        for (uint64_t held_ms : {1200u, 3000u}) {
            SCOPED_TRACE(testing::Message() << held_ms << (timer ? " ms, timer" : " ms, no timer"));
            ASSERT_EQ(dos_lock(other, 0, whole_file), dos_lock_done);
            SeamGuard guard;
            FakeClock& clock = guard.install_fake_clock();
            if (!timer) dos_seam.timer_create = [](clockid_t, struct sigevent*, timer_t*) { return errno = EAGAIN, -1; };
            uint64_t released_at = 0;
            clock.on_pause([&](std::size_t) {
                if (released_at == 0 && clock.waited_ms() >= held_ms) {
                    released_at = clock.waited_ms();
                    dos_unlock(other, 0, whole_file);
                }
            });
            testing::internal::CaptureStdout();
            int result = LOCKFILE(DOSSHARE, mine, 0, whole_file, "C:\\F");
            std::fflush(stdout);
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out, "");
            EXPECT_LE(clock.waited_ms() - released_at, 50u);
            EXPECT_EQ(dos_lock(other, 0, whole_file), dos_lock_retry);
            EXPECT_EQ(UNLOCKFILE(DOSSHARE, mine, 0, whole_file, "C:\\F"), 0);
        }
    }
    EXPECT_EQ(dos_lock(other, 0, whole_file), dos_lock_done);
}

// A range held throughout is waited for in the system's queue, not polled: one request
// that does not wait, then one blocking request that the timer ends at the budget's end,
// and one more when the wait has a notice to tell after about a second.
TEST_F(Locks, RangeHeldThroughoutIsWaitedForByBlockingRequests) {
    static std::vector<int> commands;
    static int told;
    struct {
        void (*tell)(const char*);
        std::vector<int> commands;
        int told;
    } cases[] = {
        {nullptr, {F_OFD_SETLK, F_OFD_SETLKW}, 0},
        {[](const char*) { ++told; }, {F_OFD_SETLK, F_OFD_SETLKW, F_OFD_SETLKW}, 1},
    };
    ASSERT_EQ(dos_lock(other, 0, whole_file), dos_lock_done);
    for (const auto& c : cases) {
        SeamGuard guard;
        guard.install_fake_clock();
        static int (*asked)(int, int, struct flock*);
        asked = dos_seam.fcntl;
        dos_seam.fcntl = [](int fd, int command, struct flock* lock) {
            commands.push_back(command);
            return asked(fd, command, lock);
        };
        commands.clear();
        told = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(LOCKFILE(DOSSHARE, mine, 0, whole_file, "C:\\F", c.tell), -1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(commands, c.commands) << c.told;
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(Locks, RangeHeldThroughoutGivesErrorFiveAfterAboutTenSeconds) {
    ASSERT_EQ(dos_lock(other, 0, whole_file), dos_lock_done);
    FakeClock& clock = seams.install_fake_clock();
    testing::internal::CaptureStdout();
    int result = LOCKFILE(DOSSHARE, mine, 0, whole_file, "C:\\F");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MEMOCAST: Unable to LOCK and Update => C:\\F \a\n");
    EXPECT_EQ(result, -1);
    EXPECT_GE(clock.waited_ms(), 9500u);
    EXPECT_LT(clock.waited_ms(), 12000u);
}

TEST(WaitTicks, WaitsAtLeastTheTicks) {
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    clock.set_elapsed(std::chrono::nanoseconds(0));  // on a tick's first moment
    WAIT_TICKS(0);
    EXPECT_EQ(clock.waited_ms(), 0u);
    WAIT_TICKS(9);
    EXPECT_EQ(clock.waited_ms(), 495u) << "9 ticks of 1/18.2 s, polled every millisecond";
}

}  // namespace
