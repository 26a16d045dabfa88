// The run options as the command line sets them, the caller's level test and the
// error line layout, called in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/run_step.h"
#include "driver/command_line.h"
#include "host/error_reports.h"
#include "users/find_user.h"

namespace {

class RunOptionsTest : public ::testing::Test {
protected:
    // args is a copy, so the argv pointers go to writable strings that last until the call
    // returns. The program name is inserted first, because a later insert could move the strings
    // and leave the pointers dangling. The closing null is not counted in argc.
    void parse(std::vector<std::string> args) {
        args.insert(args.begin(), "memocast");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        PROCESS_COMMAND_LINE(o, static_cast<int>(args.size()), argv.data());
    }
    // Kept between the parse calls of one test, so a later command line builds on the values an
    // earlier one set; each test begins with a new one.
    RunOptions o;
};

TEST_F(RunOptionsTest, OptionFileName) {
    parse({"/I"});
    EXPECT_EQ(o.PARMI, "MEMOCAST.OPT");
    parse({"/Imemocast.inp"});
    EXPECT_EQ(o.PARMI, "memocast.inp");
    parse({"/I"});
    EXPECT_EQ(o.PARMI, "memocast.inp") << "the option alone keeps the current name";
    parse({"-iFIRST.OPT", "/isecond.opt"});
    EXPECT_EQ(o.PARMI, "second.opt");
}

TEST_F(RunOptionsTest, FlagsAndValues) {
    parse({"/l"});
    EXPECT_EQ(o.GOT_SLASH_A + o.GOT_SLASH_F + o.GOT_SLASH_M + o.GOT_SLASH_N + o.GOT_SLASH_R + o.GOT_SLASH_U, 0);
    parse({"-f", "/r"});
    EXPECT_EQ(o.GOT_SLASH_F, 1);
    EXPECT_EQ(o.GOT_SLASH_R, 1);
    // One character goes to PARMA, the next to PARMAN, and the rest is dropped. A bare /a then
    // clears both, unlike a bare /I, which keeps its name.
    parse({"/a!Textra"});
    EXPECT_EQ(o.GOT_SLASH_A, 1);
    EXPECT_EQ(o.PARMA, "!");
    EXPECT_EQ(o.PARMAN, "T");
    parse({"/a"});
    EXPECT_EQ(o.PARMA, "");
    EXPECT_EQ(o.PARMAN, "");
    parse({"/mc:\\Biograph", "/aFT"});
    EXPECT_EQ(o.GOT_SLASH_M, 1);
    EXPECT_EQ(o.GOT_SLASH_U, 1) << "/M addresses the caller on line";
    EXPECT_EQ(o.PARMM, "c:\\Biograph");
}

TEST_F(RunOptionsTest, CallerLevelMismatchLines) {
    auto check = [this](int16_t level_match, char work_char) {
        LookupResult lookup;
        lookup.LEVEL_MATCH = level_match;
        lookup.WORK_CHAR = work_char;
        return run_step([&] { check_caller_level(o, lookup); });
    };
    o.PARMA = "X";
    // PARMM is still empty, so the mismatch ends with code 3 and says that no message is sent.
    // Once PARMM names a base, a mismatch gives code 99 and a shorter line.
    StepResult r = check(0, 'F');
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "MEMOCAST: Access level in _USER.CTL is F, you specified X.  No message sent.  \n");
    o.PARMA = "";
    r = check(0, 'F');
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "MEMOCAST: Access level in _USER.CTL is F, you specified .  No message sent.  \n");
    o.PARMA = "F";
    o.PARMM = "C:\\BASE";
    r = check(0, 'T');
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.out, "MEMOCAST: Access level in _USER.CTL is T, you specified F \n");
    // On a match the step returns, seen here as code -1 with nothing printed.
    r = check(1, 'F');
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "");
}

// Also the texts of the table that no run in the tests brings about: an unlock that
// fails, and the entry nothing reports.
TEST(PrintErrors, LineLayoutAlsoWithAnEmptySuffix) {
    ::testing::internal::CaptureStdout();
    // The empty suffix leaves the blanks on both sides of it, hence two between => and the bell.
    PRINT_ERRORS(4, "");
    PRINT_ERRORS(1, "C:\\ZU\\ZU.CNF");
    PRINT_ERRORS(6, "C:\\ZU\\LOGS\\MEMOCAST.LOG");
    PRINT_ERRORS(3, "C:\\MSGS\\GENERAL");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "MEMOCAST: _USER.CTL does not contain =>  \a\n"
              "MEMOCAST: Can not open => C:\\ZU\\ZU.CNF \a\n"
              "MEMOCAST: Unable to UNLOCK => C:\\ZU\\LOGS\\MEMOCAST.LOG \a\n"
              "MEMOCAST: ZUMDIR.BBS does not contain => C:\\MSGS\\GENERAL \a\n");
}

}  // namespace
