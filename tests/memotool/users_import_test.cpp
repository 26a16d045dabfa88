// memotool users import: a CSV file of users added in one run with the pair opened
// once; refused lines reported with their numbers while the import goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/text_limits.h"
#include "common/fake_clock.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "memotool/csv_fields.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"

namespace {

TEST(CsvFields, SplitsQuotedAndPlainFields) {
    const struct {
        std::string line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"", {""}},
        {",x,", {"", "x", ""}},
        {"\"Doe, Jane\",T", {"Doe, Jane", "T"}},
        {"\"Sam \"\"Slim\"\" Sample\"", {"Sam \"Slim\" Sample"}},
        {"\"\",1", {"", "1"}},
        {"O\"Brien,1", {"O\"Brien", "1"}},
        {" spaced , kept ", {" spaced ", " kept "}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields;
        std::string why;
        EXPECT_TRUE(split_csv_line(c.line, fields, why)) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
    for (const std::string bad : {"\"open,1", "\"closed\"x,1", "a,\"\"\""}) {
        std::vector<std::string> fields;
        std::string why;
        EXPECT_FALSE(split_csv_line(bad, fields, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
}

// A line end inside a quoted field belongs to the field, when a quote closes it
// well; a quote elsewhere in a field is text and opens nothing.
TEST(CsvFields, LinesEndAtLfOrCrLfOutsideQuotes) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"a\n", {"a"}},
        {"", {}},
        {"name\n\"Two\nLines\"\n", {"name", "\"Two\nLines\""}},
        {"\"a\r\nb\",x\r\nc", {"\"a\r\nb\",x", "c"}},
        {"x,\"say \"\"hi\n\"\"\"\nc", {"x,\"say \"\"hi\n\"\"\"", "c"}},
        {"O\"Brien\nc", {"O\"Brien", "c"}},
        // A quote left open ends its line at the line end, as if unquoted.
        {"\"open\nrest", {"\"open", "rest"}},
        {"\"open,1\n2,\"x\"\n", {"\"open,1", "2,\"x\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_lines(c.text), c.lines) << c.text;
}

struct ImportResult {
    int status;
    std::string out;
    std::string err;
};

class UsersImport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(run_in_process({"users", "create", dir.path()}).exit_code, 0); }
    ImportResult import(const std::string& csv, const std::vector<std::string>& options = {}) {
        write_file(dir / "users.csv", csv);
        std::vector<std::string> args = {"users", "import", dir.path(), dir / "users.csv"};
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = run_in_process(args);
        return {r.exit_code, r.out, r.err};
    }
    std::string show(const std::string& name) { return run_in_process({"users", "show", dir.path(), name}).out; }
    std::string ctl() const { return read_file(dir / "_USER.CTL"); }
    std::string idx() const { return read_file(dir / "_USER.IDX"); }
    std::string imported(int added, int refused) const {
        return "imported " + (dir / "users.csv") + ": " + std::to_string(added) + " added, " +
               std::to_string(refused) + " refused\n";
    }
    TempDir dir;
};

// Good lines and refused ones in one file, the columns in an order of their own.
TEST_F(UsersImport, RefusedLinesAreReportedAndTheRestAdded) {
    ImportResult r = import(
        "caller-no,name,level,banned,deleted,upload-k,upload-files,download-k,download-files\r\n"
        "12,Sam Sample,T,,,1,2,3,4\r\n"
        "0x10,\"Doe, Jane\",A,yes,no,,,,\r\n"
        "13,sam sample,B,,,,,,\r\n"               // the name is there already
        "14,Bad Number,B,,,12x,,,\r\n"
        "15,Too Many Files,B,,,,65536,,\r\n"
        "16,Long Level,TT,,,,,,\r\n"
        "17,Maybe Banned,B,maybe,,,,,\r\n"
        "18," + std::string(31, 'n') + ",B,,,,,,\r\n"
        "19,,B,,,,,,\r\n"
        "20,Short Line\r\n"
        "21,\"Open Quote,B,,,,,,\r\n"
        "\r\n"
        "22,\"Sam \"\"Slim\"\" Sample\",,1,1,,,,\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, imported(3, 9));
    EXPECT_EQ(r.err,
              "memotool: line 4: sam sample is in the user file already (record 1)\n"
              "memotool: line 5: bad number for upload-k\n"
              "memotool: line 6: bad number for upload-files\n"
              "memotool: line 7: level takes one character\n"
              "memotool: line 8: banned takes yes or no\n"
              "memotool: line 9: a name has 1 to 30 characters\n"
              "memotool: line 10: a name has 1 to 30 characters\n"
              "memotool: line 11: 2 fields where the header has 9\n"
              "memotool: line 12: a quote is not closed\n");
    EXPECT_EQ(show("sam sample"),
              "record:         1\nname:           Sam Sample\nlevel:          T\ncaller-no:      12\n"
              "hash:           29090\nupload-k:       1\nupload-files:   2\ndownload-k:     3\n"
              "download-files: 4\ndeleted:        no\nbanned:         no\n");
    std::string jane = show("doe, jane");
    EXPECT_NE(jane.find("caller-no:      16\n"), std::string::npos) << jane;
    EXPECT_NE(jane.find("banned:         yes\n"), std::string::npos) << jane;
    std::string slim = show("sam \"slim\" sample");
    EXPECT_NE(slim.find("record:         3\n"), std::string::npos) << slim;
    EXPECT_NE(slim.find("deleted:        yes\n"), std::string::npos) << slim;
    EXPECT_EQ(ctl().size(), 4u * 512);
}

// The header is checked before any user is added: a bad one refuses the whole file.
TEST_F(UsersImport, ABadHeaderRefusesTheFileAtOnce) {
    const struct {
        std::string csv;
        std::string line;
    } cases[] = {
        {"name,level,nickname\nSam,T,Sammy\n",
         "memotool: unknown column nickname (the columns are name, level, caller-no, upload-k, upload-files, "
         "download-k, download-files, banned, deleted)\n"},
        {"name,--level\nSam,T\n", "memotool: unknown column --level (the columns are name, level, caller-no, "
                                  "upload-k, upload-files, download-k, download-files, banned, deleted)\n"},
        {"name,level,name\nSam,T,Sam\n", "memotool: column name is named twice\n"},
        {"level,caller-no\nT,1\n", "memotool: the header has no name column\n"},
        {"", "memotool: " + (dir / "users.csv") + " has no header line\n"},
        {"\"name,level\nSam,T\n", "memotool: line 1: a quote is not closed\n"},
        {"name;level\nSam;T\n", "memotool: the header is split by ';', not by commas: save the file as "
                                "comma-separated values (CSV), or change its separators to commas\n"},
        {"name\tlevel\nSam\tT\n", "memotool: the header is split by tabs, not by commas: save the file as "
                                  "comma-separated values (CSV), or change its separators to commas\n"},
    };
    const std::string empty_pair = ctl() + idx();
    for (const auto& c : cases) {
        ImportResult r = import(c.csv);
        EXPECT_EQ(r.status, 2) << c.csv;
        EXPECT_EQ(r.err, c.line + "Try 'memotool users --help' for more information.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ctl() + idx(), empty_pair) << c.csv;
    }
}

TEST_F(UsersImport, AFileThatCannotBeReadIsTold) {
    RunResult r = run_in_process({"users", "import", dir.path(), dir / "missing.csv"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "memotool: cannot read " + (dir / "missing.csv") + "\n");
}

// Only the name column, from standard input, through the program itself; the byte
// order mark that a spreadsheet may write first is passed over.
TEST_F(UsersImport, StandardInputIsReadForADash) {
    ProcessOptions options;
    options.stdin_bytes = "\xEF\xBB\xBFname\nAnn\nBob\nCy\n";
    RunResult r = run_program(MEMOTOOL_BIN, {"users", "import", dir.path(), "-"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "imported standard input: 3 added, 0 refused\n");
    EXPECT_NE(show("cy").find("record:         3\n"), std::string::npos);
}

// A file or standard input longer than the bound of an import is refused after one
// byte more than the bound is read, nothing added.
TEST_F(UsersImport, ATextLongerThanTheBoundIsRefused) {
    // One byte more than the bound: standard input is read to its end, so that the
    // test's writer is never left blocked.
    const std::string csv = "name\n" + std::string(static_cast<size_t>(users_import_most_bytes) - 4, 'x');
    write_file(dir / "users.csv", csv);
    const std::string before = ctl() + idx();
    struct {
        std::string file;
        std::string err;
    } cases[] = {{dir / "users.csv", "memotool: cannot read " + (dir / "users.csv") + ": too large\n"},
                 {"-", "memotool: cannot read -: too large\n"}};
    for (const auto& c : cases) {
        ProcessOptions options;
        if (c.file == "-") options.stdin_bytes = csv;
        RunResult r = run_program(MEMOTOOL_BIN, {"users", "import", dir.path(), c.file}, options);
        EXPECT_EQ(r.exit_code, 1) << c.file;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ctl() + idx(), before);
    }
}

// A quoted name that spans two lines is one user's, as export writes it.
TEST_F(UsersImport, AQuotedLineEndIsPartOfTheName) {
    ImportResult r = import("name\n\"Two\nLines\"\nAnn\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, imported(2, 0));
    EXPECT_NE(show("Two\nLines").find("record:         1\n"), std::string::npos);
    EXPECT_EQ(show("Lines\""), "");
}

// Four hundred users, enough to grow the index, give the same pair, byte for byte, as
// four hundred runs of users add; then the pair is sound.
TEST_F(UsersImport, ManyUsersGiveThePairThatAddsOneByOneGive) {
    TempDir by_add;
    ASSERT_EQ(run_in_process({"users", "create", by_add.path()}).exit_code, 0);
    std::string csv = "name,caller-no,level\n";
    for (int n = 1; n <= 400; ++n) {
        std::string name = "User " + std::to_string(n);
        std::string number = std::to_string(1000 + n);
        csv += name + "," + number + ",B\n";
        ASSERT_EQ(run_in_process({"users", "add", by_add.path(), name, "--caller-no", number, "--level", "B"})
                      .exit_code,
                  0);
    }
    ImportResult r = import(csv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, imported(400, 0));
    EXPECT_TRUE(ctl() == read_file(by_add / "_USER.CTL"));
    EXPECT_TRUE(idx() == read_file(by_add / "_USER.IDX"));
    EXPECT_EQ(idx().size(), 2018u * 6);
    EXPECT_EQ(run_in_process({"users", "check", dir.path()}).exit_code, 0);
}

// A file with the troubles of real-world names: a header as a spreadsheet may write it,
// letters that code page 437 lacks, blanks around a name, a name twice.
const std::string troubled_csv =
    " Name , LEVEL,Caller-No\n"
    "Sam Sample,T,1\n"
    "Łukasz Dvořák,A,2\n"
    "  Zoë Padded  ,A,3\n"
    "SAM SAMPLE,B,4\n"
    "中文,A,5\n";

TEST_F(UsersImport, OptionsThatLeaveNoHandWork) {
    const std::string lacks_l = "code page 437, the host's character set, has no Ł (U+0141)";
    const std::string padded = "the name \"  Zoë Padded  \" has blanks around it (--trim takes them off)";
    const std::string twice = "SAM SAMPLE is in the user file already (record 1)";
    const std::string lacks_cjk = "code page 437, the host's character set, has no 中 (U+4E2D)";
    const struct {
        std::vector<std::string> options;
        int added;
        std::string err;
        std::vector<std::string> names;   // found afterwards
    } cases[] = {
        {{},
         1,
         "memotool: line 3: " + lacks_l + "\nmemotool: line 4: " + padded + "\nmemotool: line 5: " + twice +
             "\nmemotool: line 6: " + lacks_cjk + "\n",
         {"Sam Sample"}},
        {{"--transliterate", "--trim"},
         3,
         "memotool: line 3: Lukasz Dvorák stored transliterated: " + lacks_l + "\nmemotool: line 5: " + twice +
             "\nmemotool: line 6: " + lacks_cjk + "\n",
         {"Sam Sample", "Lukasz Dvorák", "Zoë Padded"}},
    };
    for (const auto& c : cases) {
        ImportResult r = import(troubled_csv, c.options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, imported(c.added, 5 - c.added));
        EXPECT_EQ(r.err, c.err);
        for (const std::string& name : c.names) EXPECT_NE(show(name), "") << name;
        // A new pair for the next case.
        std::remove((dir / "_USER.CTL").c_str());
        std::remove((dir / "_USER.IDX").c_str());
        SetUp();
    }
}

// A dry run refuses what the import would (the name twice in the file too), says so
// in its summary and leaves the pair as it was.
TEST_F(UsersImport, ADryRunChecksEveryLineAndWritesNothing) {
    ASSERT_EQ(run_in_process({"users", "add", dir.path(), "Sam Sample"}).exit_code, 0);
    const std::string pair = ctl() + idx();
    ImportResult dry = import(troubled_csv + "Zoë Other,A,6\nzoë other,A,7\n", {"--dry-run", "--trim"});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.out, imported(2, 5).insert(imported(2, 5).size() - 1, " (a dry run: nothing written)"));
    EXPECT_EQ(dry.err,
              "memotool: line 2: Sam Sample is in the user file already (record 1)\n"
              "memotool: line 3: code page 437, the host's character set, has no Ł (U+0141)\n"
              "memotool: line 5: SAM SAMPLE is in the user file already (record 1)\n"
              "memotool: line 6: code page 437, the host's character set, has no 中 (U+4E2D)\n"
              "memotool: line 8: zoë other is added by line 7 already\n");
    EXPECT_EQ(ctl() + idx(), pair);
    // The import itself then adds and refuses as many.
    EXPECT_EQ(import(troubled_csv + "Zoë Other,A,6\nzoë other,A,7\n", {"--trim"}).out, imported(2, 5));
}

// The refused lines come back as CSV with the reason last; mended, the file imports.
TEST_F(UsersImport, RejectsAreACsvFileToMendAndImportAgain) {
    const std::string rejects = dir / "rejects.csv";
    ImportResult r = import(troubled_csv, {"--rejects", rejects});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(rejects),
              "name,level,caller-no,reason\n"
              "Łukasz Dvořák,A,2,\"code page 437, the host's character set, has no Ł (U+0141)\"\n"
              "  Zoë Padded  ,A,3,\"the name \"\"  Zoë Padded  \"\" has blanks around it (--trim takes them off)\"\n"
              "SAM SAMPLE,B,4,SAM SAMPLE is in the user file already (record 1)\n"
              "中文,A,5,\"code page 437, the host's character set, has no 中 (U+4E2D)\"\n");
    write_file(dir / "mended.csv", "name,level,caller-no,reason\nLukasz Dvorak,A,2,\"mended\"\nZoe,A,3,\n");
    RunResult again = run_in_process({"users", "import", dir.path(), dir / "mended.csv", "--rejects", rejects});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(read_file(rejects), "name,level,caller-no,reason\n");
    EXPECT_NE(show("lukasz dvorak").find("caller-no:      2\n"), std::string::npos);
    RunResult unwritable = run_in_process({"users", "import", dir.path(), dir / "mended.csv", "--rejects",
                                           dir / "no/such/dir.csv"});
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_NE(unwritable.err.find("memotool: cannot write the refused lines to "), std::string::npos);
}

// When the pair cannot be locked no later line could be added: the import stops.
TEST_F(UsersImport, APairLockedByAnotherProgramStopsTheImport) {
    Holder other(dir / "_USER.CTL", 0, 512);
    SeamGuard seams;
    seams.install_fake_clock();
    ImportResult r = import("name\nAnn\nBob\n", {"--rejects", dir / "rejects.csv"});
    other.let_go();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, imported(0, 1));
    // The lines after it are not lost: they wait in the rejects file.
    EXPECT_EQ(read_file(dir / "rejects.csv"), "name,reason\nAnn,cannot add Ann: the pair could not be locked\n"
                                              "Bob,not read: the import stopped before it\n");
    // The wait's notice, then the refusal after the last attempt.
    EXPECT_EQ(r.err,
              "memotool: waiting for the lock on " + (dir / "_USER.CTL") + ", held by another program...\n"
              "memotool: line 2: cannot add Ann: the pair could not be locked\n"
              "memotool: line 2: the import stops here\n");
}

}  // namespace
