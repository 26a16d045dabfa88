// memotool users export: the CSV that import reads, every record of the data file in
// its order; imported with --append into an empty pair it gives back every record.
// Also the progress bar of a long import on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/seam_guard.h"
#include "common/test_support.h"
#include "memotool/in_process.h"

namespace {

class UsersExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(run_in_process({"users", "create", dir.path()}).exit_code, 0); }
    void add(std::vector<std::string> args) {
        args.insert(args.begin(), {"users", "add", dir.path()});
        ASSERT_EQ(run_in_process(args).exit_code, 0) << args[3];
    }
    static std::string EXPORT(const std::string& pair) {
        RunResult r = run_in_process({"users", "export", pair});
        EXPECT_EQ(r.exit_code, 0);
        return r.out;
    }
    TempDir dir;
};

const char header[] = "name,level,caller-no,upload-k,upload-files,download-k,download-files,banned,deleted\n";

TEST_F(UsersExport, WritesEveryRecordQuotedWhereNeeded) {
    add({"Doe, Jane", "--level", "T", "--caller-no", "12", "--upload-k", "70000", "--upload-files", "3",
         "--download-k", "4", "--download-files", "65535", "--banned"});
    add({"Sam \"Slim\" Sample"});
    add({" Spaced ", "--level", ","});
    add({"Gone", "--deleted", "--level", "B"});
    EXPECT_EQ(EXPORT(dir.path()), std::string(header) +
                                      "\"Doe, Jane\",T,12,70000,3,4,65535,yes,no\n"
                                      "\"Sam \"\"Slim\"\" Sample\",,0,0,0,0,0,no,no\n"
                                      " Spaced ,\",\",0,0,0,0,0,no,no\n"
                                      "Gone,B,0,0,0,0,0,no,yes\n");
    TempDir empty;
    ASSERT_EQ(run_in_process({"users", "create", empty.path()}).exit_code, 0);
    EXPECT_EQ(EXPORT(empty.path()), header);
}

// Deleted records between live ones and a live one appended after them:
// the import of the export with --append gives the same records at the same numbers.
TEST_F(UsersExport, ExportThenImportGivesBackEveryUser) {
    add({"Ann", "--level", "A", "--caller-no", "1"});
    add({"Sam", "--level", "S", "--caller-no", "2", "--banned"});
    add({"Cy", "--caller-no", "3", "--upload-k", "9", "--download-files", "8"});
    add({"Doe, Jane", "--level", "\x81"});
    ASSERT_EQ(run_in_process({"users", "delete", dir.path(), "ann"}).exit_code, 0);
    add({"Bea", "--level", "B", "--append"});
    add({"Old Timer", "--deleted", "--append"});
    const std::string csv = EXPORT(dir.path());

    TempDir copy;
    ASSERT_EQ(run_in_process({"users", "create", copy.path()}).exit_code, 0);
    write_file(copy / "users.csv", csv);
    RunResult imported = run_in_process({"users", "import", copy.path(), copy / "users.csv", "--append"});
    EXPECT_EQ(imported.exit_code, 0) << imported.out;
    EXPECT_EQ(EXPORT(copy.path()), csv);
    RunResult listed = run_in_process({"users", "list", dir.path(), "--long"});
    EXPECT_NE(listed.out.find("\n\n6 records\n"), std::string::npos) << listed.out;
    EXPECT_EQ(run_in_process({"users", "list", copy.path(), "--long"}).out, listed.out);
    EXPECT_EQ(read_file(copy / "_USER.CTL"), read_file(dir / "_USER.CTL"));
}

class ImportProgress : public UsersExport {
protected:
    // Standard error, while the import of the users NAMES runs with fd 2 a terminal or not.
    std::string import_err(const std::vector<std::string>& names, bool terminal) {
        std::string csv = "name\n";
        for (const std::string& name : names) csv += name + "\n";
        write_file(dir / "users.csv", csv);
        SeamGuard seams;
        dos_seam.isatty = terminal ? [](int fd) { return fd == 2 ? 1 : 0; } : [](int) { return 0; };
        return run_in_process({"users", "import", dir.path(), dir / "users.csv"}).err;
    }
    static std::vector<std::string> numbered_names(int count, const std::string& prefix = "User ") {
        std::vector<std::string> names;
        for (int n = 1; n <= count; ++n) names.push_back(prefix + std::to_string(n));
        return names;
    }
};

// One redraw a percent, the last at 100% with a line end; a refused line clears the
// bar's line first.
TEST_F(ImportProgress, ALongImportOnATerminalShowsABar) {
    std::vector<std::string> names = numbered_names(1001);
    names[500] = "User 1";
    std::string err = import_err(names, true);
    EXPECT_EQ(err.rfind("\rimporting: 0/1001 lines (0%)\rimporting: 11/1001 lines (1%)", 0), 0u);
    EXPECT_NE(err.find("\rimporting: 491/1001 lines (49%)\r\x1b[Kmemotool: line 502: User 1 is in the user "
                       "file already (record 1)\n\rimporting: 501/1001 lines (50%)\r"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("(99%)\rimporting: 1001/1001 lines (100%)\n"), std::string::npos);
    EXPECT_EQ(err.size() - err.find("(100%)\n"), 7u) << "the bar ends standard error";
}

TEST_F(ImportProgress, NoBarOffATerminalOrForAShortImport) {
    EXPECT_EQ(import_err(numbered_names(1001), false), "");
    EXPECT_EQ(import_err(numbered_names(1000, "Other "), true), "");
}

}  // namespace
