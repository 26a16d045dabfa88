// Whole runs over host files that are no regular files, are far too large, or
// cannot be opened for want of descriptors: each run ends at once with a line that
// names the file, and writes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include "posting/host_fixture.h"

namespace {

// The error lines expected here end in a blank and this byte, so each check appends it to the text
// it compares.
const std::string bell = "\a";

// The two kinds fail a careless reader differently: a plain open of a FIFO for reading waits until
// a writer comes, and reads of /dev/zero never reach an end.
enum class Stand { fifo, zero_device };

// Puts a FIFO or a link to /dev/zero where the tree's file REL was.
void replace_file(const HostTree& tree, const std::string& rel, Stand stand) {
    // The unlink's result is not checked, as the file need not exist beforehand. If it could not
    // be removed, the next call fails because the name is taken.
    const std::string path = tree.root / rel;
    ::unlink(path.c_str());
    // A link to the device needs no privilege, where making a device node would. A failed ASSERT
    // returns from this helper only, not from the test that called it.
    if (stand == Stand::fifo) ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << rel;
    else ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << rel;
}

struct HostFileCase {
    const char* rel;              // the file in the tree
    std::vector<std::string> args;
    // Holds the closing blank but not the bell, which the test adds.
    std::string line;             // memocast's last line
};

// Two rows break the pattern: the option file is reported as not found rather than not opened, and
// ZUMDIR.BBS is named directly under C:\ZU although the replaced file lies in ZU/BBS.
const HostFileCase host_file_cases[] = {
    {"ZU/MEMOCAST.OPT", {"/I"}, "MEMOCAST: Can not find => C:\\ZU\\MEMOCAST.OPT "},
    {"ZU/ZU.CNF", {"/I"}, "MEMOCAST: Can not open => C:\\ZU\\ZU.CNF "},
    {"ZU/ZUUSER.BBS", {"/U", "/aFT"}, "MEMOCAST: Can not open => C:\\ZU\\ZUUSER.BBS "},
    {"ZU/BBS/ZUMDIR.BBS", {"/I"}, "MEMOCAST: Can not open => C:\\ZU\\ZUMDIR.BBS "},
    {"TEXTS/HELLO.TXT", {"/I"}, "MEMOCAST: Can not open => C:\\TEXTS\\HELLO.TXT "},
    {"MSGS/GENERAL/MESSAGE.CTL", {"/I"}, "MEMOCAST: Can not open => C:\\MSGS\\GENERAL\\MESSAGE.CTL "},
    {"ZU/LAN/_USER.CTL", {"/I"}, "MEMOCAST: Can not open => C:\\ZU\\LAN\\_USER.CTL "},
};

TEST(HostileFiles, NoRegularFileEndsTheRunAtOnce) {
    for (Stand stand : {Stand::fifo, Stand::zero_device}) {
        for (const HostFileCase& c : host_file_cases) {
            // A fresh tree for each pair, since the replacement destroys the file it stands for.
            HostTree tree;
            tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
            tree.set_options({Group{}});
            replace_file(tree, c.rel, stand);
            RunResult r = tree.run(c.args);
            const std::vector<std::string> lines = lines_of(r.out);
            EXPECT_EQ(r.exit_code, 99) << c.rel << r.out;
            // Must come before back(), which is undefined on an empty vector.
            ASSERT_FALSE(lines.empty()) << c.rel;
            EXPECT_EQ(lines.back(), c.line + bell) << c.rel;
            // In that one row the control file is itself the FIFO or the device, so reading it
            // back here would hang or never end.
            if (std::string(c.rel) != "MSGS/GENERAL/MESSAGE.CTL") {
                EXPECT_EQ(tree.file("MSGS/GENERAL/MESSAGE.CTL"), "") << c.rel;
            }
        }
    }
}

// The log is opened after the posting: the run says so and ends.
TEST(HostileFiles, NoRegularLogIsNamed) {
    HostTree tree;
    tree.set_options({Group{}});
    replace_file(tree, "ZU/LOGS/MEMOCAST.LOG", Stand::fifo);
    RunResult r = tree.run({"/I"});
    // Any nonzero code will do, and the line may stand anywhere in the output. The base is not
    // compared, because the message is already posted by then.
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.out.find("MEMOCAST: Can not open => C:\\ZU\\LOGS\\MEMOCAST.LOG " + bell), std::string::npos)
        << r.out;
}

TEST(HostileFiles, TextsAboveTheirBoundAreRefused) {
    struct Case {
        const char* rel;
        off_t length;
        std::vector<std::string> args;
        const char* named;
    };
    // The rows with + 1 are one byte above a bound: 64 MiB for the option file, 1 MiB for ZU.CNF
    // and ZUUSER.BBS, 16 MiB for the message text. The row of 2147483648 bytes is one more than a
    // signed 32-bit length can hold. The shifts start from off_t because 2 << 30 would overflow an
    // int.
    const Case cases[] = {
        {"ZU/MEMOCAST.OPT", (off_t{64} << 20) + 1, {"/I"}, "C:\\ZU\\MEMOCAST.OPT"},
        {"ZU/MEMOCAST.OPT", off_t{2} << 30, {"/I"}, "C:\\ZU\\MEMOCAST.OPT"},
        {"ZU/ZU.CNF", (off_t{1} << 20) + 1, {"/I"}, "C:\\ZU\\ZU.CNF"},
        {"ZU/ZUUSER.BBS", (off_t{1} << 20) + 1, {"/U", "/aFT"}, "C:\\ZU\\ZUUSER.BBS"},
        {"TEXTS/HELLO.TXT", (off_t{16} << 20) + 1, {"/I"}, "C:\\TEXTS\\HELLO.TXT"},
    };
    for (const Case& c : cases) {
        HostTree tree;
        tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
        tree.set_options({Group{}});
        // A sparse file: its length is what the bound looks at.
        ASSERT_EQ(truncate((tree.root / c.rel).c_str(), c.length), 0) << c.rel;
        RunResult r = tree.run(c.args);
        EXPECT_EQ(r.exit_code, 99) << c.rel;
        EXPECT_EQ(lines_of(r.out).back(), "MEMOCAST: Too large to read => " + std::string(c.named) + " " + bell)
            << c.rel << " " << c.length;
        EXPECT_EQ(tree.file("MSGS/GENERAL/MESSAGE.CTL"), "") << c.rel;
    }
}

// With only a few descriptors free, the run names the lack of them, not a missing
// file, whichever open meets it first.
TEST(HostileFiles, LackOfDescriptorsIsNamed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime opens descriptors of its own in the program";
#endif
    // With descriptors 0 to 2 taken by the standard streams, these limits leave one, two or three
    // free, so the shortage can strike at different opens.
    for (long limit : {4L, 5L, 6L}) {
        for (std::vector<std::string> args : {std::vector<std::string>{"/I"}, {"/U", "/aFT"}}) {
            HostTree tree;
            tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
            tree.set_options({Group{}});
            ProcessOptions options = tree.options();
            options.open_file_limit = limit;
            RunResult r = run_program(MEMOCAST_BIN, args, options);
            EXPECT_EQ(r.exit_code, 99) << limit;
            ASSERT_FALSE(lines_of(r.out).empty()) << limit;
            // rfind from position 0 is a test for a prefix. The rest of the path stays open, since
            // it depends on the limit and the arguments.
            EXPECT_EQ(lines_of(r.out).back().rfind("MEMOCAST: Too many open files, can not open => C:\\", 0), 0u)
                << limit << " " << r.out;
            EXPECT_EQ(tree.file("MSGS/GENERAL/MESSAGE.CTL"), "") << limit;
        }
    }
}

TEST(HostileFiles, MemotoolNamesWhatIsNoRegularFile) {
    HostTree tree;
    tree.set_options({Group{}});
    // This posting creates message 1 and its text file 00001.MES, which the show and check rows
    // below rely on.
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    struct Case {
        const char* rel;
        std::vector<std::string> args;
        std::string said;
    };
    // The users rows expect both file names in the line, whichever of the two was replaced.
    const Case cases[] = {
        {"MSGS/GENERAL/MESSAGE.CTL", {"base", "check", "C:\\MSGS\\GENERAL"},
         "cannot open C:\\MSGS\\GENERAL\\MESSAGE.CTL: not a regular file"},
        {"MSGS/GENERAL/MESSAGE.CTL", {"base", "show", "C:\\MSGS\\GENERAL", "1"},
         "cannot open C:\\MSGS\\GENERAL\\MESSAGE.CTL: not a regular file"},
        {"MSGS/GENERAL/ZUMSGS/00001.MES", {"base", "check", "C:\\MSGS\\GENERAL"},
         "cannot open C:\\MSGS\\GENERAL\\ZUMSGS\\00001.MES: not a regular file"},
        {"ZU/LAN/_USER.CTL", {"users", "show", "C:\\ZU\\LAN", "SAM SAMPLE"},
         "cannot open C:\\ZU\\LAN\\_USER.CTL and C:\\ZU\\LAN\\_USER.IDX: not a regular file"},
        {"ZU/LAN/_USER.IDX", {"users", "add", "C:\\ZU\\LAN", "NEW ONE"},
         "cannot open C:\\ZU\\LAN\\_USER.CTL and C:\\ZU\\LAN\\_USER.IDX: not a regular file"},
    };
    for (Stand stand : {Stand::fifo, Stand::zero_device}) {
        for (const Case& c : cases) {
            // Each case damages its own copy, so the posted tree serves all ten runs.
            HostTree copy(HostTree::CopyOf{tree});
            replace_file(copy, c.rel, stand);
            RunResult r = run_program(MEMOTOOL_BIN, c.args, copy.options());
            EXPECT_EQ(r.exit_code, 1) << c.rel << " " << c.args[1];
            EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.args[1] << "\n" << r.out << r.err;
        }
    }
}

}  // namespace
