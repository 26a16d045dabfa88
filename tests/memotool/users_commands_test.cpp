// memotool users ...: every record manager operation driven from the command line,
// each command a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "common/read_only_files.h"
#include "common/seam_guard.h"
#include "common/test_support.h"
#include "memotool/in_process.h"
#include "memotool/lock_holder.h"
#include "platform/dos_seams.h"

namespace {

class UsersCommands : public ::testing::Test {
protected:
    // Each call starts a new process, with drive C: mapped to the test's own directory, so
    // C:\ZU\LAN is ZU/LAN below drive. The variable is set for the child alone; tests that call
    // run_in_process give the host path instead.
    RunResult tool(const std::vector<std::string>& args) {
        ProcessOptions options;
        options.env["MEMOCAST_DRIVE_C"] = drive.path();
        return run_program(MEMOTOOL_BIN, args, options);
    }
    // A command that must succeed; its output.
    std::string ok(std::vector<std::string> args) {
        RunResult r = tool(args);
        // A failed expectation is noted and the test goes on, since ASSERT_EQ cannot be used in a
        // function that returns a value. args needs at least two entries, as args[1] names the
        // command in the message.
        EXPECT_EQ(r.exit_code, 0) << args[1] << ": " << r.out;
        return r.out;
    }
    void SetUp() override {
        make_dirs(drive / "ZU/LAN");
        ok({"users", "create", lan});
    }
    std::string ctl() const { return read_file(drive / "ZU/LAN/_USER.CTL"); }
    std::string idx() const { return read_file(drive / "ZU/LAN/_USER.IDX"); }

    TempDir drive;
    std::string lan = "C:\\ZU\\LAN";
};

// Finds the text anywhere in the output; put a line end in front of it, as some tests do, to tie
// it to the start of a line.
bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

TEST_F(UsersCommands, CreateMakesAnEmptyPairAndNeverReplacesOne) {
    EXPECT_EQ(ctl(), std::string(512, '\0'));
    // 3024 bytes are 6 before the table and 503 slots of 6 bytes each: 6 + 503 * 6.
    EXPECT_EQ(idx(), std::string(3024, '\0'));
    ok({"users", "add", lan, "Sam"});
    RunResult again = tool({"users", "create", lan});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err.rfind("memotool: cannot create", 0), 0u) << again.err;
    // Header and Sam's record, so the refused create kept what was there.
    EXPECT_EQ(ctl().size(), 1024u);
}

TEST_F(UsersCommands, AddStoresTheFieldsWhereTheHostReadsThem) {
    EXPECT_EQ(ok({"users", "add", lan, "Sam Sample", "--level", "T", "--caller-no", "70000", "--upload-k",
                  "123456", "--upload-files", "65535", "--download-k", "7", "--download-files", "8"}),
              "added Sam Sample as record 1\n");
    std::string rec = ctl().substr(512);
    // Starts as a whole record of zeros, so the comparison also covers the bytes that no field
    // here sets, such as the deleted mark at 0 and the NUL after the name.
    std::string expected(512, '\0');
    expected.replace(1, 10, "Sam Sample");
    // The length is given because the literal holds NULs, at the first of which a string made
    // without it would stop.
    expected.replace(177, 4, std::string("T\0\0\0", 4));
    expected.replace(184, 4, std::string("\x70\x11\x01\x00", 4));          // 70000
    expected.replace(188, 4, std::string("\xa2\x71\x00\x00", 4));          // hash of SAM SAMPLE
    // Numbers are stored low byte first: 123456 is 1E240 in hex, hence 40 e2 01 00, followed by
    // the two bytes of upload-files at its greatest value.
    expected.replace(231, 6, std::string("\x40\xe2\x01\x00\xff\xff", 6));  // 123456, 65535
    expected.replace(237, 6, std::string("\x07\x00\x00\x00\x08\x00", 6));
    EXPECT_EQ(rec, expected);
    std::string shown = ok({"users", "show", lan, "sam sample"});
    EXPECT_EQ(shown, "record:         1\n"
                     "name:           Sam Sample\n"
                     "level:          T\n"
                     "caller-no:      70000\n"
                     "hash:           29090\n"
                     "upload-k:       123456\n"
                     "upload-files:   65535\n"
                     "download-k:     7\n"
                     "download-files: 8\n"
                     "deleted:        no\n"
                     "banned:         no\n");
}

TEST_F(UsersCommands, EachOperationFromTheCommandLine) {
    ok({"users", "add", lan, "abc", "--caller-no", "5"});
    ok({"users", "add", lan, "Banned One", "--banned"});
    // Offset 924 is slot 153, as 6 + 153 * 6 = 924, and 14740 modulo 503 is 153. In the entry, 94
    // 39 is the hash 3994 in hex, 14740 in decimal, and 01 00 is record number 1.
    EXPECT_TRUE(has(idx().substr(924, 6), std::string("\x00\x00\x94\x39\x01\x00", 6)));

    EXPECT_TRUE(has(ok({"users", "find", lan, "14740", "5"}), "name:           abc\n"));
    EXPECT_TRUE(has(ok({"users", "find", lan, "0x3994", "5"}), "name:           abc\n"));
    EXPECT_EQ(ok({"users", "delete", lan, "ABC"}), "deleted ABC (record 1)\n");
    EXPECT_TRUE(has(ok({"users", "show", lan, "abc"}), "deleted:        yes\n"));
    EXPECT_EQ(ok({"users", "undelete", lan, "abc"}), "restored abc (record 1)\n");
    EXPECT_TRUE(has(ok({"users", "show", lan, "abc"}), "deleted:        no\n"));

    // Deleting abc first frees record 1, the space that the next add is expected to take over.
    ok({"users", "delete", lan, "abc"});
    EXPECT_EQ(ok({"users", "add", lan, "Newcomer"}), "added Newcomer as record 1\n") << "deleted space reused";
    EXPECT_EQ(ok({"users", "reorg", lan}),
              "reorganised C:\\ZU\\LAN\\_USER.IDX; the old index is C:\\ZU\\LAN\\_USER.BAK\n");
    EXPECT_TRUE(file_exists(drive / "ZU/LAN/_USER.BAK"));
    EXPECT_FALSE(file_exists(drive / "ZU/LAN/_USER.NDX"));
    EXPECT_TRUE(has(ok({"users", "show", lan, "newcomer"}), "record:         1\n"));

    // 4000000000 is past the range of a signed 32-bit number, so the listing below also shows that
    // the caller number is kept unsigned.
    ok({"users", "set", lan, "newcomer", "--level", "T", "--caller-no", "4000000000", "--download-files", "7"});
    EXPECT_EQ(ok({"users", "list", lan}),
              "RECORD D B LV NAME         CALLER-NO   HASH  UPLOAD-K  UPLOAD-FILES  DOWNLOAD-K  DOWNLOAD-FILES\n"
              "     1 - - T  Newcomer    4000000000  59109         0             0           0               7\n"
              "     2 - B    Banned One           0   7872         0             0           0               0\n");
    std::string blocks = ok({"users", "list", lan, "--long"});
    EXPECT_TRUE(has(blocks, "record:         1\nname:           Newcomer\n"));
    EXPECT_TRUE(has(blocks, "\n\nrecord:         2\nname:           Banned One\n"));
    EXPECT_TRUE(has(blocks, "banned:         yes\n\n2 records\n"));
}

// A delete or undelete that would change nothing says so and exits 1; one that a
// killed command left half done (record and entry disagree) is finished.
TEST_F(UsersCommands, DeleteAndUndeleteThatChangeNothingSaySo) {
    ok({"users", "add", lan, "abc"});
    const struct {
        const char* command;
        char record_mark;   // the record's deleted byte set behind the entry's back first
        int status;
        std::string out, err;
    } steps[] = {
        {"undelete", 0, 1, "", "memotool: abc is not deleted (record 1): nothing changed\n"},
        {"delete", 0, 0, "deleted abc (record 1)\n", ""},
        {"delete", 1, 1, "", "memotool: abc is deleted already (record 1): nothing changed\n"},
        {"undelete", 1, 0, "restored abc (record 1)\n", ""},
        {"delete", 1, 0, "deleted abc (record 1)\n", ""},       // a live entry over a deleted record
        {"undelete", 0, 0, "restored abc (record 1)\n", ""},    // a deleted entry over a live record
    };
    // The rows run in this order on one pair: each meets the index entry as the row before left
    // it, while the record's mark is set by hand. In the fifth row the entry is live after the
    // fourth and the mark is 1, so delete still has the entry to change.
    for (const auto& step : steps) {
        std::string data = ctl();
        data[512] = step.record_mark;
        write_file(drive / "ZU/LAN/_USER.CTL", data);
        RunResult r = tool({"users", step.command, lan, "abc"});
        EXPECT_EQ(r.exit_code, step.status) << step.command << " " << int(step.record_mark);
        EXPECT_EQ(r.out, step.out);
        EXPECT_EQ(r.err, step.err);
    }
    // After the last row the entry and the record must agree again, which check confirms.
    EXPECT_TRUE(has(ok({"users", "check", lan}), "sound: "));
}

TEST_F(UsersCommands, AppendAndDeletedOptions) {
    ok({"users", "add", lan, "Gone", "--deleted"});
    EXPECT_TRUE(has(ok({"users", "show", lan, "gone"}), "deleted:        yes\n"));
    ok({"users", "add", lan, "Other", "--append"});
    EXPECT_EQ(ctl().size(), 3u * 512) << "appended past the deleted record";
    // An add under the deleted record's own name takes that record back, even with --append;
    // matching ignores case here.
    EXPECT_EQ(ok({"users", "add", lan, "GONE", "--append"}), "added GONE as record 1\n");
}

TEST_F(UsersCommands, RefusalsSayWhyAndExitOne) {
    ok({"users", "add", lan, "Sam"});
    ok({"users", "add", lan, "Guard", "--banned"});
    struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"users", "add", lan, "SAM"}, "memotool: SAM is in the user file already (record 1)\n"},
        {{"users", "show", lan, "Nobody"}, "memotool: no record named Nobody\n"},
        {{"users", "show", lan, "No\x1b[2J\\body"}, "memotool: no record named No\\x1b[2J\\\\body\n"},
        {{"users", "find", lan, "1", "2"}, "memotool: no record with hash 1 and caller number 2\n"},
        {{"users", "delete", lan, "guard"},
         "memotool: guard is banned: the record is not deleted; lift the ban first with memotool users set DIR "
         "NAME --not-banned\n"},
        {{"users", "delete", lan, "Nobody"}, "memotool: no record named Nobody (or it could not be written)\n"},
        {{"users", "undelete", lan, "Nobody"}, "memotool: no record named Nobody (or it could not be written)\n"},
        {{"users", "show", lan, "Sam", "--file", "OTHER"},
         "memotool: cannot open C:\\ZU\\LAN\\OTHER.CTL and C:\\ZU\\LAN\\OTHER.IDX: a file is missing or cannot "
         "be opened\n"},
        {{"users", "list", "D:\\NOWHERE"},
         "memotool: cannot open D:\\NOWHERE\\_USER.CTL and D:\\NOWHERE\\_USER.IDX: a file is missing or cannot "
         "be opened\n"},
    };
    for (const auto& c : cases) {
        RunResult r = tool(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.line;
        // The whole of standard error is compared, so these refusals bring no second line pointing
        // to help, unlike bad arguments.
        EXPECT_EQ(r.err, c.line);
    }
}

// A pair whose files have lengths that no operation leaves (a data file cut inside its
// filler, an index of no table size) is changed by no command: each says it is
// damaged and where to look, and leaves both files as they were; the reading
// commands still read it, so that users check can say what is wrong.
TEST_F(UsersCommands, ADamagedPairIsChangedByNoCommand) {
    // Sam gives set and delete something to work on, and the deleted Gone does the same for
    // undelete, so without the damage these commands would have a record to change.
    ok({"users", "add", lan, "Sam"});
    ok({"users", "add", lan, "Gone"});
    ok({"users", "delete", lan, "Gone"});
    write_file(drive / "users.csv", "name\nNew One\n");
    const std::string whole_ctl = ctl();
    const std::string whole_idx = idx();
    struct Damage {
        std::string data, index, why;
    };
    // The lengths in numbers: 100 is less than the 512 of the header; 6 more bytes make an index
    // of 504 slots; and the header with two records, 1536 bytes, loses one to make 1535.
    const Damage damages[] = {
        {whole_ctl.substr(0, 100), whole_idx, "the data file is shorter than its header"},
        {whole_ctl, whole_idx + std::string(6, '\0'), "the index's length is no table size"},
        {whole_ctl.substr(0, whole_ctl.size() - 1), whole_idx, "the data file is not a whole number of records"},
    };
    const std::vector<std::vector<std::string>> writers = {
        {"users", "add", lan, "New One"},
        {"users", "add", lan, "New One", "--append"},
        {"users", "set", lan, "Sam", "--level", "Z"},
        {"users", "delete", lan, "Sam"},
        {"users", "undelete", lan, "Gone"},
        {"users", "reorg", lan},
        {"users", "import", lan, drive / "users.csv"},
    };
    for (const Damage& d : damages) {
        write_file(drive / "ZU/LAN/_USER.CTL", d.data);
        write_file(drive / "ZU/LAN/_USER.IDX", d.index);
        // The files are not written anew between commands, as each must leave them as they were;
        // if one changes them, the commands after it may fail too.
        for (const auto& args : writers) {
            SCOPED_TRACE(d.why + ": " + args[1]);
            RunResult r = tool(args);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, "memotool: the user file C:\\ZU\\LAN\\_USER.CTL is damaged (" + d.why +
                                 "); memotool users check tells what is wrong\n");
            EXPECT_EQ(ctl(), d.data);
            EXPECT_EQ(idx(), d.index);
        }
        EXPECT_EQ(tool({"users", "check", lan}).exit_code, 1) << d.why;
    }
}

// The sequence that left a name impossible to add: its delete went through the
// marker of its first entry and left its live entry in place.
TEST_F(UsersCommands, NameWhoseRecordCameBackCanBeDeletedAndAddedAgain) {
    // Each add takes over record 1, freed by the delete before it, so abc gets the record, loses
    // it to xyz and gets it back.
    for (const char* step : {"add abc", "delete abc", "add xyz", "delete xyz", "add abc", "delete abc"}) {
        std::string command(step);
        size_t blank = command.find(' ');
        ok({"users", command.substr(0, blank), lan, command.substr(blank + 1)});
    }
    EXPECT_EQ(ok({"users", "add", lan, "abc"}), "added abc as record 1\n");
    EXPECT_EQ(ok({"users", "check", lan}),
              "sound: 1 record (1 live, 0 deleted) in C:\\ZU\\LAN\\_USER.CTL, 503 slots in C:\\ZU\\LAN\\_USER.IDX\n");
}

TEST_F(UsersCommands, CheckGivesOneLinePerProblem) {
    ok({"users", "add", lan, "abc"});
    ok({"users", "add", lan, "Gone", "--deleted"});
    EXPECT_EQ(ok({"users", "check", lan, "--file", "_USER"}),
              "sound: 2 records (1 live, 1 deleted) in C:\\ZU\\LAN\\_USER.CTL, 503 slots in C:\\ZU\\LAN\\_USER.IDX\n");
    std::string data = ctl();
    data[512] = 1;                             // abc's record deleted behind its entry's back
    write_file(drive / "ZU/LAN/_USER.CTL", data + "x");
    RunResult r = tool({"users", "check", lan});
    EXPECT_EQ(r.exit_code, 1);
    // Two problems, two lines: three times 512 plus the added byte is 1537, and slot 153 is where
    // abc's entry stands. Gone is not listed, as its entry and its mark agree.
    EXPECT_EQ(r.out,
              "partial record: the data file is 1537 bytes, not a whole number of 512-byte records\n"
              "deleted mark: slot 153 is live but record 1 is marked deleted\n");
}

// A refused add says which cause it met.
TEST_F(UsersCommands, RefusedAddNamesItsCause) {
    std::string full_index(6, '\0');
    // Fills each of the 503 slots with an entry for record 1, so a probe from any start meets no
    // free one. The length stays 3024, so the index does not count as damaged.
    for (int slot = 0; slot < 503; ++slot) full_index += std::string("\0\0\x01\0\x01\0", 6);
    write_file(drive / "ZU/LAN/_USER.IDX", full_index);
    RunResult r = tool({"users", "add", lan, "abc"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "memotool: cannot add abc: the index has no free slot on the name's probe sequence (users "
                     "reorg frees the slots of re-used entries)\n");

    // The empty index is put back so that the second refusal can come from the data file alone.
    write_file(drive / "ZU/LAN/_USER.IDX", std::string(3024, '\0'));
    write_file(drive / "ZU/LAN/_USER.CTL", "");
    // truncate makes the file longer without writing its 32 MiB: 65536 blocks of 512 bytes are the
    // header and 65535 records, the greatest number that the two bytes for a record number in an
    // index entry can hold.
    ASSERT_EQ(truncate((drive / "ZU/LAN/_USER.CTL").c_str(), 65536L * 512), 0);
    r = tool({"users", "add", lan, "abc"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "memotool: cannot add abc: the data file holds the most records it can (65535)\n");
}

// The commands that only read take a pair they cannot write for reading; the others
// still need it for writing. Called in this process, the files refused through the seam.
TEST_F(UsersCommands, ReadingCommandsReadAReadOnlyPair) {
    ok({"users", "add", lan, "abc", "--caller-no", "5"});
    const std::string host = drive.path() + "/ZU/LAN";
    // The files are refused one at a time, as a reading command must cope when either one of the
    // pair cannot be written.
    for (const char* name : {"/_USER.IDX", "/_USER.CTL"}) {
        SCOPED_TRACE(name);
        ReadOnlyFiles refusing({host + name});
        RunResult shown = run_in_process({"users", "show", host, "abc"});
        EXPECT_EQ(shown.exit_code, 0) << shown.out;
        EXPECT_TRUE(has(shown.out, "name:           abc\n"));
        EXPECT_EQ(run_in_process({"users", "find", host, "14740", "5"}).exit_code, 0);
        EXPECT_TRUE(has(run_in_process({"users", "list", host, "--long"}).out, "\n1 records\n"));
        EXPECT_EQ(run_in_process({"users", "check", host}).exit_code, 0);
        RunResult added = run_in_process({"users", "add", host, "new"});
        EXPECT_EQ(added.exit_code, 1);
        EXPECT_EQ(added.err, "memotool: cannot open " + host + "/_USER.CTL and " + host +
                                 "/_USER.IDX: a file is missing or cannot be opened\n");
    }
}

// A pair that another program holds locked is not a missing user: the commands
// that look a record up say that the user file is locked, with its path.
TEST_F(UsersCommands, ALockedUserFileIsToldAsLocked) {
    ok({"users", "add", lan, "abc", "--caller-no", "5"});
    const std::string host = drive.path() + "/ZU/LAN";
    Holder other(host + "/_USER.CTL", 0, 512);
    SeamGuard seams;
    // The commands wait for a lock before they give up; on a fake clock that wait need not take
    // real time.
    seams.install_fake_clock();
    const std::string locked = "memotool: the user file " + host + "/_USER.CTL is locked by another program; "
                               "try again later\n";
    const std::vector<std::vector<std::string>> lookups = {{"users", "show", host, "abc"},
                                                           {"users", "find", host, "14740", "5"},
                                                           {"users", "delete", host, "abc"},
                                                           {"users", "undelete", host, "abc"}};
    for (const auto& args : lookups) {
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 1) << args[1];
        EXPECT_EQ(r.err, "memotool: waiting for the lock on " + host + "/_USER.CTL, held by another program...\n" + locked)
            << args[1];
    }
    other.let_go();
    // With the lock gone, a lookup that fails reports a missing name again, so the two causes keep
    // their own messages.
    EXPECT_EQ(run_in_process({"users", "show", host, "nobody"}).err, "memotool: no record named nobody\n");
}

// A record that cannot be read midway ends a walk over the records as a failure, not
// as the end of the file: the listing and the export would be cut short.
int record_reads = 0;
long second_record_read_fails(int handle, void* buffer, unsigned count) {
    // Reads of any other length go through uncounted, since && stops before the increment.
    if (count == 512 && ++record_reads >= 2) return -1;  // and every retry of it
    return dos_raw_read(handle, buffer, count);
}

TEST_F(UsersCommands, ARecordThatCannotBeReadEndsAWalkAsAFailure) {
    ok({"users", "add", lan, "abc"});
    ok({"users", "add", lan, "def"});
    const std::string host = drive.path() + "/ZU/LAN";
    for (const char* command : {"list", "export"}) {
        SeamGuard seams;
        seams.install_fake_clock();  // the transfer's retries pause on it
        record_reads = 0;
        dos_seam.raw_read = second_record_read_fails;
        RunResult r = run_in_process({"users", command, host});
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_TRUE(has(r.err, "memotool: cannot read " + host + "/_USER.CTL")) << command << ": " << r.err;
    }
}

TEST_F(UsersCommands, BadArgumentsGiveTheirLineAndAPointerToHelp) {
    // Some rows stand just past a limit: 65536 is one more than two bytes hold, and the new name
    // has 31 characters. Others leave out a part, or give an option to a command that does not
    // take it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"users"},
        {"users", "rename", lan},
        {"users", "show", lan},
        {"users", "reorg", lan, "extra"},
        {"users", "add", lan, std::string(31, 'n')},
        {"users", "add", lan, "Sam", "--level", "TT"},
        {"users", "add", lan, "Sam", "--caller-no", "12x"},
        {"users", "add", lan, "Sam", "--upload-files", "65536"},
        {"users", "add", lan, "Sam", "--caller-no"},
        {"users", "show", lan, "Sam", "--banned"},
        {"users", "find", lan, "65536", "1"},
        {"users", "list", lan, "--file", "NAME_TOO_LONG_16"},
        {"users", "list", std::string(79, 'd')},
    };
    for (const auto& args : cases) {
        RunResult r = tool(args);
        EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args.back());
        // Two line ends: the refusal itself and the pointer to help.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_TRUE(has(r.err, " --help' for more information.\n")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ctl().size(), 512u) << "nothing was added";
}

// The commands that look a record up by name refuse one longer than the record
// manager's key, counted in the code page's bytes that are looked up.
TEST_F(UsersCommands, NamesLookedUpFitTheKey) {
    const std::string dir = drive / "ZU/LAN";
    std::string accents;
    // Each é is two bytes in UTF-8 and one in code page 437, so a limit counted on the typed bytes
    // would refuse these 80, while the 40 stored ones fit in 79.
    for (int i = 0; i < 40; ++i) accents += "\u00e9";   // 80 bytes typed, 40 stored
    const std::string too_long(80, 'n');
    for (const char* command : {"show", "delete", "undelete", "set"}) {
        std::vector<std::string> args = {"users", command, dir, too_long};
        if (args[1] == "set") args.insert(args.end(), {"--level", "A"});
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 2) << command;
        EXPECT_EQ(r.err, "memotool: a name has at most 79 characters\n"
                         "Try 'memotool users --help' for more information.\n") << command;
        for (const std::string& fits : {std::string(79, 'n'), accents}) {
            args[3] = fits;
            // Exit code 1 and not 2: the name got past the length check and was looked up, and the
            // pair is empty.
            EXPECT_EQ(run_in_process(args).exit_code, 1) << command << " finds no such record";
        }
    }
}

TEST_F(UsersCommands, AnotherPairAndAHostFormPath) {
    std::string host = drive.path() + "/ZU/LAN";
    ok({"users", "create", host, "--file", "MSGUSERS"});
    ok({"users", "add", host, "Tab\tName", "--file", "MSGUSERS"});
    EXPECT_TRUE(has(ok({"users", "list", host, "--file", "MSGUSERS"}), " Tab\\tName "));
    EXPECT_EQ(read_file(drive / "ZU/LAN/MSGUSERS.CTL").size(), 1024u);
    // The default pair still has just its header, so --file sent the record to the other pair.
    EXPECT_EQ(ctl().size(), 512u);
}

TEST_F(UsersCommands, EveryCommandClosesThePairAndReleasesItsRegions) {
    // Also a pair made here and one whose index is missing, so that only half opens;
    // the import refuses Sam, who is there already.
    const std::string host = drive.path() + "/ZU/LAN";
    write_file(host + "/HALF.CTL", std::string(512, '\0'));
    write_file(host + "/USERS.CSV", "name,level\nAnn,A\nSam,B\n");
    const std::vector<std::string> files = {host + "/_USER.CTL", host + "/_USER.IDX", host + "/HALF.CTL"};
    // The rows share one pair and depend on their order: the second add of Sam fails because the
    // first succeeded, and undelete brings Sam back for the import to refuse. The number is the
    // exit code expected.
    const std::vector<GivesBackCase> cases = {
        {{"users", "create", host}, 1},
        {{"users", "create", host, "--file", "NEW"}, 0},
        {{"users", "list", host, "--file", "HALF"}, 1},
        {{"users", "add", host, "Sam"}, 0},
        {{"users", "add", host, "Sam"}, 1},
        {{"users", "show", host, "Sam"}, 0},
        {{"users", "show", host, "Nobody"}, 1},
        {{"users", "find", host, "1", "0"}, 1},
        {{"users", "delete", host, "Sam"}, 0},
        {{"users", "undelete", host, "Sam"}, 0},
        {{"users", "reorg", host}, 0},
        {{"users", "list", host}, 0},
        {{"users", "check", host}, 0},
        {{"users", "import", host, host + "/USERS.CSV"}, 1},
    };
    for (const GivesBackCase& c : cases) expect_gives_back(c, files);
}

TEST_F(UsersCommands, TwoToolsAddingAtOnceLoseNoRecord) {
    std::string tool = MEMOTOOL_BIN;
    std::string script;
    for (const char* side : {"Left", "Right"}) {
        // Two background loops of 25 separate processes each work on the same pair at once. The
        // path stands in single quotes so that the shell leaves its backslashes alone, and each
        // loop's process id is kept in a variable named after its side.
        script += "(for i in $(seq 1 25); do '" + tool + "' users add '" + lan + "' \"" + side +
                  " $i\" >/dev/null || exit 1; done) & " + side + "=$!; ";
    }
    // Waiting for each id gives that loop's exit status; a bare wait would return 0 even if an add
    // had failed.
    script += "wait $Left && wait $Right";
    ProcessOptions options;
    options.env["MEMOCAST_DRIVE_C"] = drive.path();
    ASSERT_EQ(run_program("/bin/sh", {"-c", script}, options).exit_code, 0);
    std::string list = ok({"users", "list", lan, "--long"});
    // Two loops of 25: a record written over by the other side would make the count smaller.
    EXPECT_TRUE(has(list, "\n50 records\n"));
    for (const char* side : {"left", "right"}) {
        // Looking up each name goes through the index, so an entry lost there is noticed even if
        // the data file holds its 50 records.
        for (int i = 1; i <= 25; ++i) ok({"users", "show", lan, std::string(side) + " " + std::to_string(i)});
    }
}

}  // namespace
