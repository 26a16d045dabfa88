// The one line on standard error with which memotool's waits for a lock say why
// nothing happens yet, on a fake clock: once after about a second, never for a lock
// had sooner.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"

namespace {

TEST(LockWaitNotice, ToldOnceAfterAboutASecondOfWaiting) {
    TempDir root;
    make_dirs(root / "BASE/ZUMSGS");
    write_file(root / "BASE/MESSAGE.CTL", "");
    write_file(root / "FILE", std::string(100, 'x'));
    ASSERT_EQ(run_in_process({"users", "create", root.path()}).exit_code, 0);
    ASSERT_EQ(run_in_process({"users", "add", root.path(), "SAM SAMPLE"}).exit_code, 0);
    const struct {
        std::vector<std::string> args;
        std::string held, named;  // the file held, as the notice names it
    } commands[] = {
        {{"base", "check", root / "BASE"}, root / "BASE/MESSAGE.CTL", root / "BASE" + "\\MESSAGE.CTL"},
        {{"lock", root / "FILE"}, root / "FILE", root / "FILE"},
        {{"users", "show", root.path(), "SAM SAMPLE"}, root / "_USER.CTL", root / "_USER.CTL"},
    };
    const struct {
        uint64_t let_go_ms;  // 0: held throughout
        bool told;
    } waits[] = {{300, false}, {980, false}, {1500, true}, {0, true}};
    for (const auto& command : commands) {
        for (const auto& wait : waits) {
            const std::string what = command.args[0] + " " + std::to_string(wait.let_go_ms);
            SeamGuard seams;
            FakeClock& clock = seams.install_fake_clock();
            // The wait starts on a tick, so that 980 ms are 17.8 ticks whatever the
            // time the test program has run.
            clock.set_elapsed(std::chrono::nanoseconds(0));
            Holder other(command.held, 0, whole_length);
            clock.on_pause([&](std::size_t) {
                if (wait.let_go_ms != 0 && clock.waited_ms() >= wait.let_go_ms) other.let_go();
            });
            RunResult r = run_in_process(command.args);
            EXPECT_EQ(r.exit_code, wait.let_go_ms == 0 ? 1 : 0) << what << "\n" << r.err;
            // Held throughout: the notice, then the command's own refusal.
            std::string notice = r.err.substr(0, r.err.find('\n') + 1);
            EXPECT_EQ(notice, wait.told ? "memotool: waiting for the lock on " + command.named +
                                           ", held by another program...\n"
                                     : "")
                << what;
        }
    }
}

}  // namespace
