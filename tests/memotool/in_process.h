// memotool's commands called in this process, as its main calls them, and what only
// such a call can show: the handles and locks a command still holds when it returns
// (a process's exit would release them unseen).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/lock_tracker.h"
#include "common/test_support.h"
#include "memotool/command_families.h"

// CHARSET is the terminal's character set that the command is run with.
inline RunResult run_in_process(const std::vector<std::string>& args, const std::string& charset = "UTF-8") {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    RunResult result;
    result.exit_code = run_memotool(args, charset);
    std::fflush(stdout);
    std::fflush(stderr);
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

// One command in this process and what it must leave behind: its status, no handle
// more than before, no range still locked on any file, and every file of FILES free
// of locks.
struct GivesBackCase {
    std::vector<std::string> args;
    int status;
};
inline void expect_gives_back(const GivesBackCase& c, const std::vector<std::string>& files) {
    std::string what;
    for (const std::string& word : c.args) what += word + " ";
    int before = open_descriptors();
    LockTracker locks;
    RunResult r = run_in_process(c.args);
    EXPECT_EQ(r.exit_code, c.status) << what << "\n" << r.out;
    EXPECT_EQ(open_descriptors(), before) << what;
    EXPECT_TRUE(locks.holds_nothing()) << what << "still holds " << locks.held();
    for (const std::string& file : files) EXPECT_TRUE(whole_file_free(file)) << what << file;
}
