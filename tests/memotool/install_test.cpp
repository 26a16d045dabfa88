// make install: the programs and manual pages land under the prefix, the installed
// programs run, and both pages render without a warning.
#include <gtest/gtest.h>

#include <string>

#include "common/test_support.h"

namespace {

// Installs the build into a temporary prefix with cmake --install, then runs both programs from
// there and renders both manual pages. Each test installs afresh, so neither relies on the other.
// The helper goes through /bin/sh for its redirections, and fixes the width and the locale so that
// a page does not depend on the caller's terminal.
RunResult run_shell(const std::string& command) {
    ProcessOptions options;
    options.env["MANWIDTH"] = "80";
    options.env["LC_ALL"] = "C.UTF-8";
    return run_program("/bin/sh", {"-c", command}, options);
}

TEST(Install, IntoTemporaryPrefix) {
    TempDir prefix;
    // The single quotes keep a path with spaces one word.
    RunResult install = run_shell(std::string("'") + MEMOCAST_CMAKE + "' --install '" +
                                  MEMOCAST_BUILD_DIR + "' --prefix '" + prefix.path() +
                                  "' >/dev/null 2>&1");
    ASSERT_EQ(install.exit_code, 0);

    // Called without arguments, memocast prints its syntax and ends with status 0.
    RunResult help = run_program(prefix / "bin/memocast", {}, {});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("Syntax:  MEMOCAST /I[filename.ext]"), std::string::npos);

    RunResult usage = run_program(prefix / "bin/memotool", {"--help"}, {});
    EXPECT_EQ(usage.exit_code, 0);
    EXPECT_NE(usage.out.find("memotool base check"), std::string::npos);
}

TEST(Install, ManualPagesRenderWithoutWarnings) {
    TempDir prefix;
    ASSERT_EQ(run_shell(std::string("'") + MEMOCAST_CMAKE + "' --install '" +
                        MEMOCAST_BUILD_DIR + "' --prefix '" + prefix.path() +
                        "' >/dev/null 2>&1")
                  .exit_code,
              0);
    for (const char* page : {"memocast", "memotool"}) {
        std::string file = prefix / ("share/man/man1/" + std::string(page) + ".1.gz");
        ASSERT_TRUE(file_exists(file)) << file;
        // man's own warnings and groff's go to standard error: nothing may come there.
        RunResult warnings = run_shell("man --warnings -l '" + file + "' 2>&1 >/dev/null");
        EXPECT_EQ(warnings.exit_code, 0) << page;
        // The order of the redirections decides what is captured: 2>&1 first points the errors at
        // the captured output, then >/dev/null drops the page, which leaves the warnings alone.
        EXPECT_EQ(warnings.out, "") << page;
        RunResult page_text = run_shell("man -l '" + file + "'");
        EXPECT_NE(page_text.out.find("EXIT STATUS"), std::string::npos) << page;
        EXPECT_NE(page_text.out.find("EXAMPLES"), std::string::npos) << page;
    }
}

}  // namespace
