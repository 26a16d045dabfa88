// The run options as the command line sets them, the caller's level test and the
// error line layout, called in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include "driver/driver_fixture.h"
#include "driver/error_reports.h"
#include "driver/run_options.h"
#include "platform/dos_console.h"

namespace {

class RunOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { RESET_DRIVER_STATE(); }
    void PARSE(std::vector<std::string> args) {
        args.insert(args.begin(), "memocast");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        PROCESS_COMMAND_LINE(static_cast<int>(args.size()), argv.data());
    }
};

TEST_F(RunOptionsTest, OptionFileName) {
    PARSE({"/I"});
    EXPECT_EQ(PARMI, "MEMOCAST.OPT");
    PARSE({"/Imemocast.inp"});
    EXPECT_EQ(PARMI, "memocast.inp");
    PARSE({"/I"});
    EXPECT_EQ(PARMI, "memocast.inp") << "the option alone keeps the current name";
    PARSE({"-iFIRST.OPT", "/isecond.opt"});
    EXPECT_EQ(PARMI, "second.opt");
}

TEST_F(RunOptionsTest, FlagsAndValues) {
    PARSE({"/l"});
    EXPECT_EQ(GOT_SLASH_A + GOT_SLASH_F + GOT_SLASH_M + GOT_SLASH_N + GOT_SLASH_R + GOT_SLASH_U, 0);
    PARSE({"-f", "/r"});
    EXPECT_EQ(GOT_SLASH_F, 1);
    EXPECT_EQ(GOT_SLASH_R, 1);
    PARSE({"/a!Textra"});
    EXPECT_EQ(GOT_SLASH_A, 1);
    EXPECT_EQ(PARMA, "!");
    EXPECT_EQ(PARMAN, "T");
    PARSE({"/a"});
    EXPECT_EQ(PARMA, "");
    EXPECT_EQ(PARMAN, "");
    PARSE({"/mc:\\Biograph", "/aFT"});
    EXPECT_EQ(GOT_SLASH_M, 1);
    EXPECT_EQ(GOT_SLASH_U, 1) << "/M addresses the caller on line";
    EXPECT_EQ(PARMM, "c:\\Biograph");
}

// The level test prints to standard output; these runs send it to the death test's
// error stream so that the exact line can be matched.
void CHECK_LEVEL_ON_STDERR(int16_t level_match, char work_char) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    CHECK_CALLER_LEVEL(level_match, work_char);
    END_RUN(0);
}

TEST_F(RunOptionsTest, CallerLevelMismatchLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PARMA = "X";
    EXPECT_EXIT(CHECK_LEVEL_ON_STDERR(0, 'F'), ::testing::ExitedWithCode(3),
                EXACTLY("MEMOCAST: Access level in _USER.CTL is F, you specified X.  No message sent.  \n"));
    PARMA = "";
    EXPECT_EXIT(CHECK_LEVEL_ON_STDERR(0, 'F'), ::testing::ExitedWithCode(3),
                EXACTLY("MEMOCAST: Access level in _USER.CTL is F, you specified .  No message sent.  \n"));
    PARMA = "F";
    PARMM = "C:\\BASE";
    EXPECT_EXIT(CHECK_LEVEL_ON_STDERR(0, 'T'), ::testing::ExitedWithCode(99),
                EXACTLY("MEMOCAST: Access level in _USER.CTL is T, you specified F \n"));
    EXPECT_EXIT(CHECK_LEVEL_ON_STDERR(1, 'F'), ::testing::ExitedWithCode(0), EXACTLY(""));
}

// Also the texts of the table that no run in the tests brings about: an unlock that
// fails, and the entry nothing reports.
TEST(PrintErrors, LineLayoutAlsoWithAnEmptySuffix) {
    ::testing::internal::CaptureStdout();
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
