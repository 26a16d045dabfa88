// A host whose files name host paths instead of drive paths: the base path is
// upper-cased like any other and still names the same directories.
#include "posting/host_fixture.h"

namespace {

TEST(HostFormPaths, PostingWithHostPathsThroughout) {
    HostTree tree;
    const std::string root = tree.root.path();
    if (root.size() > 40) GTEST_SKIP() << "the temporary directory's path is too long for the option file's fields";
    write_file(tree.root / "ZU/ZU.CNF", "LR " + root + "/ZU/LAN\r\nBB " + root + "/ZU/BBS\r\nLO " + root + "/ZU/LOGS\r\n");
    write_file(tree.root / "ZU/BBS/ZUMDIR.BBS", "^" + root + "/MSGS/GENERAL\r\n");
    Group g;
    g.text_file = root + "/TEXTS/HELLO.TXT";
    g.base = root + "/msgs/general";
    g.sec = "PRI";
    tree.set_options({g});
    ProcessOptions options = tree.options();
    options.env = {{"ZUPATH", root + "/ZU"}};
    RunResult r = run_program(MEMOCAST_BIN, {"/I"}, options);
    // The area check compares upper-cased texts, so the marked area is found.
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_NE(r.out.find("PUBLIC Only"), std::string::npos) << r.out;

    g.sec = "PUB";
    tree.set_options({g});
    r = run_program(MEMOCAST_BIN, {"/I"}, options);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).size(), 1u);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"), "\r\n\x18SOM0\r\nHello SAM\r\nSee you.\r\n");
    EXPECT_NE(tree.log().find(g.text_file), std::string::npos);
}

}  // namespace

namespace {

// A log path without a drive letter in ZU.CNF is on the drive that holds the current
// directory (the run's, inside C:), not under the host's root.
TEST(HostFormPaths, DrivelessLogPathIsOnTheCurrentDrive) {
    HostTree tree;
    write_file(tree.root / "ZU/ZU.CNF", "LR C:\\ZU\\LAN\r\nBB C:\\ZU\\BBS\r\nLO \\ZU\\LOGS\r\n");
    tree.set_options({Group{}});
    RunResult r = tree.run({"/I"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(tree.log().find("C:\\TEXTS\\HELLO.TXT"), std::string::npos);
}

}  // namespace
