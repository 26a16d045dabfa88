// memotool lock in this process, against another handle that holds a range as a
// poster or a node across the share would, on a fake clock.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"

namespace {

// Runs memotool lock and lock --test in this process while a Holder keeps a range of the same file
// through another handle. A fake clock stands in for real pauses, so seconds of waiting are read
// from the pauses the command asked for, and a callback on each pause can release the holder or
// look at the lock. The clock must be installed before the command runs. The fixture gives each
// test its own 1024-byte file in a new directory.
class LockCommandTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(file(), std::string(1024, 'x')); }
    std::string file() const { return dir_ / "MESSAGE.CTL"; }
    // The default range as the command prints it. Its length is 0x7FFFFFFF, so it covers offsets 0
    // to 2147483646, far past the end of the file, and the first byte outside it is at 2147483647.
    std::string whole() const { return file() + " (offset 0, length 2147483647)"; }

    TempDir dir_;
};

TEST_F(LockCommandTest, TakesThePostersLockAtOnceAfterWaitingOrNot) {
    // Another program holds a range and lets go after LET_GO_MS of the probe's pauses,
    // or never (0). The probe asks again as posters do, after pauses that grow to
    // 8 ms, for about 9.9 s: a range let go is had within one such pause.
    const struct {
        const char* what;
        // A length of 0 marks the case in which nothing is held.
        off_t held_start, held_length;
        uint64_t let_go_ms;
        std::vector<std::string> options;
        int status;
        std::string first_line;
        // The least is included and the most is not, so 0 and 1 together mean no waiting at all.
        // The upper bound of 1540 ms leaves room for the pause in which the range is let go.
        uint64_t least_ms, most_ms;  // the time waited
    } cases[] = {
        {"free", 0, 0, 0, {}, 0, "locked at once: " + whole(), 0, 1},
        {"let go after 1.5 s", 0, whole_length, 1500, {}, 0, "locked after waiting 1.5 s: " + whole(), 1500, 1540},
        {"held throughout", 0, whole_length, 0, {}, 1,
         "memotool: not locked: another program held " + whole() + " through every retry", 9500, 10400},
        {"a range past the whole file's", 0, whole_length, 0, {"--range", "0x7FFFFFFF:1"}, 0,
         "locked at once: " + file() + " (offset 2147483647, length 1)", 0, 1},
        {"the first record beside a held second", 512, 512, 0, {"--range", "0:512"}, 0,
         "locked at once: " + file() + " (offset 0, length 512)", 0, 1},
    };
    for (const auto& c : cases) {
        // Guard, clock and holder are made anew for each case, so the time waited starts from
        // nothing and no lock is carried into the next case.
        SeamGuard seams;
        FakeClock& clock = seams.install_fake_clock();
        // The holder is in the same process as the command and still stands in its way: the locks
        // belong to the open handle, not to the process.
        Holder other(file(), c.held_start, c.held_length);
        // The release hangs on the command's own pauses: the first one to find 1500 ms waited lets
        // the range go, and a later try gets it. With let_go_ms at 0 the callback does nothing and
        // the retries run out.
        clock.on_pause([&](std::size_t) {
            if (c.let_go_ms != 0 && clock.waited_ms() >= c.let_go_ms) other.let_go();
        });
        std::vector<std::string> args = {"lock", file()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.out;
        // A refusal comes after the wait's notice.
        const std::string told = c.status == 0 ? r.out : r.err.substr(r.err.find('\n') + 1);
        // Compares one line, since other lines may follow. Had the error text no newline, npos + 1
        // would wrap to 0 and the text would be kept whole.
        EXPECT_EQ(told.substr(0, told.find('\n')), c.first_line) << c.what;
        // The word is printed exactly when the lock was had; a command that never got it has
        // nothing to release.
        EXPECT_EQ(r.out.find("released\n") != std::string::npos, c.status == 0) << c.what;
        EXPECT_GE(clock.waited_ms(), c.least_ms) << c.what;
        EXPECT_LT(clock.waited_ms(), c.most_ms) << c.what;
    }
}

TEST_F(LockCommandTest, HoldsTheLockForItsTimeThenGivesEverythingBack) {
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    bool held_during_hold = false;
    // Looks at the file in the middle of the hold, the one moment when the lock can be seen from
    // outside the command.
    clock.on_pause([&](std::size_t) { held_during_hold = !whole_file_free(file()); });
    expect_gives_back({{"lock", file(), "--hold", "30"}, 0}, {file()});
    // One pause of 30000 ms is the hold itself; nothing was waited for before it. Checked ahead of
    // the runs below, which pause on the same clock.
    EXPECT_EQ(clock.pauses_ms(), std::vector<unsigned>{30000});
    EXPECT_TRUE(held_during_hold);
    RunResult r = run_in_process({"lock", file(), "--hold", "30"});
    EXPECT_EQ(r.out, "locked at once: " + whole() + "\nholding for 30 s\nreleased\n");
    const std::string range = "\"path\":\"" + file() + "\",\"offset\":0,\"length\":2147483647";
    // One object a line. The text's "holding for 30 s" has no object of its own: hold_seconds in
    // the locked event carries it.
    EXPECT_EQ(run_in_process({"lock", file(), "--hold", "30", "--json"}).out,
              "{\"event\":\"locked\"," + range + ",\"waited_seconds\":0.0,\"hold_seconds\":30}\n"
              "{\"event\":\"released\"," + range + "}\n");
}

TEST_F(LockCommandTest, TestSaysWhetherAnotherHoldsTheWholeFileAndTheFirstRegion) {
    const std::string note =
        "the holder cannot be named: these locks carry no process id (/proc/locks lists them by inode)\n";
    const std::string whole_line = "whole file (offset 0, length 2147483647): ";
    // Covers bytes 0 to 511, a part of the whole file's range, so a holder of this region makes
    // both lines say held.
    const std::string region_line = "user file's first region (offset 0, length 512): ";
    const struct {
        const char* what;
        off_t held_start, held_length;
        int status;
        std::string out;
    } cases[] = {
        {"nobody", 0, 0, 0, whole_line + "free\n" + region_line + "free\n"},
        {"the whole file", 0, whole_length, 1,
         whole_line + "held by another program\n" + region_line + "held by another program\n" + note},
        {"a later record", 1024, 512, 1, whole_line + "held by another program\n" + region_line + "free\n" + note},
    };
    // In the last case bytes 1024 to 1535 are held, past the end of the 1024-byte file: a lock may
    // lie there, and the whole-file range meets it while the first region does not. Status 1 needs
    // just one of the two ranges held.
    for (const auto& c : cases) {
        SeamGuard seams;
        FakeClock& clock = seams.install_fake_clock();
        Holder other(file(), c.held_start, c.held_length);
        RunResult r = run_in_process({"lock", "--test", file()});
        EXPECT_EQ(r.exit_code, c.status) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        // --test asks without retrying, so it does not pause even when the range is held.
        EXPECT_TRUE(clock.pauses_ms().empty()) << c.what;
        // --json: an object a range, without the note.
        RunResult json = run_in_process({"lock", "--test", file(), "--json"});
        EXPECT_EQ(json.exit_code, c.status) << c.what;
        const std::string path = "{\"path\":\"" + file() + "\",";
        const bool whole_free = c.held_length == 0;
        // The region ends at byte 511, so a holder from 512 on leaves it free: a start of 1024
        // gives true, the whole file from 0 gives false.
        const bool region_free = c.held_length == 0 || c.held_start >= 512;
        EXPECT_EQ(json.out, path + "\"range\":\"whole file\",\"offset\":0,\"length\":2147483647,\"free\":" +
                                (whole_free ? "true" : "false") + "}\n" + path +
                                "\"range\":\"user file's first region\",\"offset\":0,\"length\":512,\"free\":" +
                                (region_free ? "true" : "false") + "}\n")
            << c.what;
    }
    // The holders ended with their cases, so both ranges are free, and the test itself must leave
    // no lock or handle behind.
    expect_gives_back({{"lock", "--test", file()}, 0}, {file()});
}

TEST_F(LockCommandTest, RefusesBadArgumentsAndAFileItCannotOpen) {
    // Never created: lock does not make the file it is asked to lock.
    const std::string missing = dir_ / "NONE.CTL";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string first_line;
    } cases[] = {
        {{"lock"}, 2, "memotool: lock: PATH missing"},
        {{"lock", file(), file()}, 2, "memotool: lock: one PATH only"},
        {{"lock", file(), "--range", "5:0"}, 2, "memotool: lock: --range takes OFFSET:LENGTH with a LENGTH of at least 1"},
        {{"lock", file(), "--range", "5"}, 2, "memotool: lock: --range takes OFFSET:LENGTH with a LENGTH of at least 1"},
        {{"lock", file(), "--hold", "86401"}, 2, "memotool: lock: --hold takes whole seconds, at most 86400"},
        {{"lock", file(), "--hold"}, 2, "memotool: lock: unknown or incomplete option --hold"},
        {{"lock", "--test", file(), "--hold", "1"}, 2, "memotool: lock: --test takes no --hold or --range"},
        {{"lock", missing}, 1, "memotool: cannot open " + missing + " for reading and writing"},
    };
    // The numeric cases stand one step past a limit: a LENGTH of 0 where 1 is the least, and 86401
    // seconds where 86400 is the most.
    for (const auto& c : cases) {
        RunResult r = run_in_process(c.args);
        EXPECT_EQ(r.exit_code, c.status) << c.first_line;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        // Compares two truths: the pointer to help must be there for status 2 and absent for
        // status 1, where the arguments were right and the file was not to be had.
        EXPECT_EQ(r.err.find("Try 'memotool lock --help'") != std::string::npos, c.status == 2) << c.first_line;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
