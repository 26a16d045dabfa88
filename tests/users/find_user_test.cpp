// The addressee lookup in the host's user file: per message, for the caller on line
// with /U and its level test and change, and in the /M scan.
#include <fstream>

#include "common/fake_clock.h"
#include "common/lock_tracker.h"
#include "common/read_only_files.h"
#include "common/run_step.h"
#include "common/seam_guard.h"
#include "platform/dos_file.h"
#include "posting/host_fixture.h"
#include "users/find_user.h"

namespace {

const std::string user_file = "ZU/LAN/_USER.CTL";

// The user file with one byte of a user's record replaced.
std::string with_byte(const std::string& file, long record, int offset, char value) {
    std::string changed = file;
    changed[static_cast<size_t>(record + offset)] = value;
    return changed;
}

void poke(const std::string& path, long at, char value) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.put(value);
}

TEST(AddresseeLookup, AddresseesTheUserFileDoesNotHoldAreRefused) {
    HostTree tree;
    tree.add_users({{.name = "GONE AWAY", .deleted = true}});
    struct Case {
        std::string to, message;
    };
    const Case cases[] = {
        {"NOBODY HERE", "MEMOCAST: _USER.CTL does not contain => NOBODY HERE \a\n"},
        {"GONE AWAY", "MEMOCAST: _USER.CTL does not contain => GONE AWAY \a\n"},
        {"", "MEMOCAST: _USER.CTL does not contain =>  \a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Group g;
        g.to = c.to;
        tree.set_options({Group{}, g});
        EXPECT_TRUE(tree.refuses_unchanged({"/I"}, c.message)) << "the first group is not posted either";
    }
}

TEST(AddresseeLookup, FoundWhateverTheCaseAndTheUserFileIsNotWritten) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "%F %RF %XF %R %X\r\n");
    Group g;
    g.to = "sam Sample";
    tree.set_options({g});
    std::string users = tree.file(user_file);
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"), "\r\n\x18SOM0\r\nsam\r\n");
    EXPECT_EQ(tree.file(user_file), users);
}

TEST(AddresseeLookup, AllUsersNeedNoLookupAndKeepThePreviousTotals) {
    HostTree tree;
    write_file(tree.root / "TEXTS/HELLO.TXT", "Up %R\r\n");
    Group all;
    all.to = "\x15NALL USERS";
    tree.set_options({all, Group{}, all});
    ASSERT_EQ(tree.run({"/I"}).exit_code, 0);
    EXPECT_EQ(tree.file("MSGS/GENERAL/ZUMSGS/00001.MES"),
              "\r\n\x18SOM0\r\nUp \r\n\r\n\x18SOM1\r\nUp 123456\r\n\r\n\x18SOM2\r\nUp 123456\r\n");
}

// The error names the file of the pair that could not be opened.
TEST(AddresseeLookup, MissingUserFile) {
    for (const char* missing : {"_USER.IDX", "_USER.CTL"}) {
        SCOPED_TRACE(missing);
        HostTree tree;
        std::filesystem::remove(tree.root / ("ZU/LAN/" + std::string(missing)));
        tree.set_options({Group{}});
        EXPECT_TRUE(tree.refuses_unchanged({"/I"}, std::string("MEMOCAST: Can not open => C:\\ZU\\LAN\\") + missing + " \a\n"));
    }
}

// A user pair with lengths that no operation leaves is neither looked up nor changed:
// the run ends before anything is written, for a look-up of the addressee and for the
// caller's level change alike.
TEST(AddresseeLookup, DamagedUserFileEndsTheRun) {
    struct Damage {
        const char* name;
        std::function<void(std::string& data, std::string& index)> change;
    };
    const Damage damages[] = {
        {"data cut inside its filler", [](std::string& d, std::string&) { d.resize(100); }},
        {"index of no table size", [](std::string&, std::string& i) { i += std::string(6, '\0'); }},
    };
    for (const Damage& d : damages) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"/I"}, {"/I", "/U", "/aFT"}}) {
            SCOPED_TRACE(std::string(d.name) + " with " + std::to_string(args.size()) + " arguments");
            HostTree tree;
            tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
            tree.set_options({Group{}});
            std::string data = tree.file(user_file);
            std::string index = tree.file("ZU/LAN/_USER.IDX");
            d.change(data, index);
            write_file(tree.root / user_file, data);
            write_file(tree.root / "ZU/LAN/_USER.IDX", index);
            auto before = tree.snapshot();
            RunResult r = tree.run(args);
            EXPECT_EQ(r.exit_code, 99);
            EXPECT_EQ(after_banner(r.out),
                      "MEMOCAST: Damaged, see memotool users check => C:\\ZU\\LAN\\_USER.CTL \a\n");
            EXPECT_EQ(tree.snapshot(), before);
        }
    }
}

// A run that will not change the user file reads it when it cannot write it; one
// that is to change the level still needs it for writing, and names the file that
// refused. The runs are made in this process, the files refused through the seam.
TEST(AddresseeLookup, ReadOnlyUserFile) {
    struct Case {
        std::vector<std::string> read_only;
        std::vector<std::string> args;
        int exit_code;
        std::string out;
    };
    const std::vector<std::string> idx = {"_USER.IDX"}, ctl = {"_USER.CTL"}, both = {"_USER.IDX", "_USER.CTL"};
    const Case cases[] = {
        {idx, {"/I"}, 0, ""},
        {ctl, {"/I"}, 0, ""},
        {both, {"/I"}, 0, ""},
        {both, {"/I", "/U", "/aF"}, 0, ""},
        {both, {"/I", "/U"}, 3, "MEMOCAST: Access level in _USER.CTL is F, you specified .  No message sent.  \n"},
        {idx, {"/I", "/U", "/aFT"}, 99, "MEMOCAST: Can not open => C:\\ZU\\LAN\\_USER.IDX \a\n"},
        {ctl, {"/I", "/U", "/aFT"}, 99, "MEMOCAST: Can not open => C:\\ZU\\LAN\\_USER.CTL \a\n"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& w : c.read_only) trace += w + " ";
        for (const std::string& w : c.args) trace += w + " ";
        SCOPED_TRACE(trace);
        HostTree tree;
        tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
        tree.set_options({Group{}});
        std::vector<std::string> paths;
        for (const std::string& name : c.read_only) paths.push_back(tree.root / ("ZU/LAN/" + name));
        const std::string users = tree.file(user_file);
        ReadOnlyFiles refusing(paths);
        RunResult r = tree.run_here(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(after_banner(r.out), c.out);
        EXPECT_EQ(tree.file(user_file), users);
        EXPECT_EQ(records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).size(), c.exit_code == 0 ? 1u : 0u);
    }
}

TEST(CallerOnLine, LevelTestAndChangeForEachAccessForm) {
    struct Case {
        std::vector<std::string> args;
        char stored;        // the caller's level before the run
        int exit_code;
        char level_after;   // the caller's level after the run
        std::string out;
    };
    const Case cases[] = {
        {{"/U", "/aFT"}, 'F', 0, 'T', ""},
        {{"/U", "/aF"}, 'F', 0, 'F', ""},
        {{"/U", "/a*T"}, 'G', 0, 'T', ""},
        {{"/U", "/a*"}, 'G', 0, 'G', ""},
        {{"/U", "/aFt"}, 'F', 0, 't', ""},
        {{"/U", "/aFT"}, 'f', 3, 'f', "MEMOCAST: Access level in _USER.CTL is f, you specified F.  No message sent.  \n"},
        {{"/U"}, 'F', 3, 'F', "MEMOCAST: Access level in _USER.CTL is F, you specified .  No message sent.  \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " " + c.stored);
        HostTree tree;
        tree.add_users({{.name = "ANN ON", .level = c.stored, .upload_k = 9}});
        tree.set_caller("9 ANN ON X 2400 ANSI");
        write_file(tree.root / "TEXTS/HELLO.TXT", "Hi %F\r\nUp %R K\r\n");
        Group g;
        g.to = "SOMEONE ELSE";
        tree.set_options({g});
        long record = tree.user_offset("ANN ON");
        auto before = tree.snapshot();
        RunResult r = tree.run(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(after_banner(r.out), c.out);
        auto after = tree.snapshot();
        EXPECT_EQ(after[user_file], with_byte(before[user_file], record, 177, c.level_after));
        if (c.exit_code != 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        auto recs = records_of(after["MSGS/GENERAL/MESSAGE.CTL"]);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(field_text(recs[0], 34, 31), "ANN ON");
        EXPECT_EQ(after["MSGS/GENERAL/ZUMSGS/00001.MES"], "\r\n\x18SOM0\r\nHi ANN\r\nUp 9\r\n");
    }
}

TEST(CallerOnLine, CallerMissingFromTheUserFile) {
    HostTree tree;
    tree.set_caller("9 NOT THERE X 2400 ANSI");
    tree.set_options({Group{}});
    EXPECT_TRUE(tree.refuses_unchanged({"/U", "/aFT"}, "MEMOCAST: _USER.CTL does not contain => NOT THERE \a\n"));
}

class MessageScan : public ::testing::Test {
protected:
    MessageScan() {
        tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
        tree.add_base("MSGS/BIO");
        record = tree.user_offset("SAM SAMPLE");
    }
    RunResult scan(const std::string& ctl, const std::string& access) {
        write_file(tree.root / "MSGS/BIO/MESSAGE.CTL", ctl);
        before = tree.snapshot();
        return tree.run({"/MC:\\MSGS\\BIO", access});
    }
    char level() { return tree.file(user_file)[static_cast<size_t>(record + 177)]; }
    HostTree tree;
    long record;
    std::map<std::string, std::string> before;
};

TEST_F(MessageScan, MessageFromTheCallerChangesTheLevel) {
    const std::string found = "MEMOCAST: Message found in C:\\MSGS\\BIO.  Access changed from F to T.\n";
    struct Case {
        const char* name;
        std::string ctl;
        int exit_code;
    };
    const Case cases[] = {
        {"Found", ctl_record(1, "OTHER") + ctl_record(2, "SAM SAMPLE") + ctl_record(3, "SAM SAMPLE"), 2},
        {"DeletedStillCounts", ctl_record(1, "SAM SAMPLE", 1), 2},
        {"OtherSpellings", ctl_record(1, "Sam Sample") + ctl_record(2, "SAM SAMPLER"), 1},
        {"Empty", "", 1},
        {"PartialRecordIsNotRead", ctl_record(1, "OTHER") + ctl_record(2, "SAM SAMPLE").substr(0, 100), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(tree.root / user_file, with_byte(tree.file(user_file), record, 177, 'F'));
        RunResult r = scan(c.ctl, "/aFT");
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(after_banner(r.out), c.exit_code == 2 ? found : "");
        auto after = tree.snapshot();
        EXPECT_EQ(after[user_file], with_byte(before[user_file], record, 177, c.exit_code == 2 ? 'T' : 'F'));
        after[user_file] = before[user_file];
        EXPECT_EQ(after, before);
    }
}

TEST_F(MessageScan, AnyLevelAndMismatch) {
    RunResult r = scan(ctl_record(1, "SAM SAMPLE"), "/a*Z");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(after_banner(r.out), "MEMOCAST: Message found in C:\\MSGS\\BIO.  Access changed from * to Z.\n");
    EXPECT_EQ(level(), 'Z');

    EXPECT_TRUE(tree.refuses_unchanged({"/MC:\\MSGS\\BIO", "/aFT"},
                                       "MEMOCAST: Access level in _USER.CTL is Z, you specified F \n"));
}

// A level that no longer passes at the second lookup is reported as a mismatch:
// nothing was changed, so the run must not tell of a change.
TEST_F(MessageScan, LevelChangedByAnotherProgramBetweenTheTwoLookups) {
    // Holding the control file's lock keeps the scan waiting after the first lookup;
    // at its first pause the other program changes the level and lets go.
    write_file(tree.root / "MSGS/BIO/MESSAGE.CTL", ctl_record(1, "SAM SAMPLE"));
    int held = dos_open(tree.root / "MSGS/BIO/MESSAGE.CTL", dos_read_write);
    ASSERT_GE(held, 0);
    ASSERT_EQ(dos_lock(held, 0, 0x7FFFFFFF), dos_lock_done);
    SeamGuard seams;
    seams.install_fake_clock().on_pause([&](std::size_t pause) {
        if (pause != 1) return;
        poke(tree.root / user_file, record + 177, 'G');
        dos_unlock(held, 0, 0x7FFFFFFF);
    });
    RunResult r = tree.run_here({"/MC:\\MSGS\\BIO", "/aFT"});
    dos_close(held);
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(after_banner(r.out), "MEMOCAST: Access level in _USER.CTL is G, you specified F \n");
    EXPECT_EQ(level(), 'G');
}

// The level change writes the level's four bytes only, and only when the level on
// disk still passes; the host's changes to the record in between survive.
TEST(CallerOnLine, LevelChangeKeepsWhatTheHostChangedMeanwhile) {
    struct Case {
        char host_level;  // the level the host writes while the change waits
        int exit_code;
        char level_after;
    };
    for (const Case& c : {Case{'F', 0, 'T'}, Case{'G', 3, 'G'}}) {
        SCOPED_TRACE(c.host_level);
        HostTree tree;
        tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
        tree.set_options({Group{}});
        long record = tree.user_offset("SAM SAMPLE");
        int held = dos_open(tree.root / user_file, dos_read_write);
        ASSERT_GE(held, 0);
        ASSERT_EQ(dos_lock(held, 0, 512), dos_lock_done);
        // The host writes the record while the change waits for its region, and
        // lets go at the change's first pause.
        std::string host_wrote;
        SeamGuard seams;
        seams.install_fake_clock().on_pause([&](std::size_t pause) {
            if (pause != 1) return;
            poke(tree.root / user_file, record + 215, 9);  // the caller's total calls
            poke(tree.root / user_file, record + 177, c.host_level);
            host_wrote = tree.file(user_file);
            dos_unlock(held, 0, 512);
        });
        RunResult r = tree.run_here({"/U", "/aFT"});
        dos_close(held);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
        EXPECT_EQ(tree.file(user_file), with_byte(host_wrote, record, 177, c.level_after));
    }
}

// The level change run in this process, on the caller SAM SAMPLE with /U /aFT, on
// the fake clock, with locks in use.
class LevelChangeInProcess : public ::testing::Test {
protected:
    LevelChangeInProcess() {
        record = tree.user_offset("SAM SAMPLE");
        run.paths.LANPATH = tree.root / "ZU/LAN/";
        run.caller.TOTNAME = "SAM SAMPLE";
        run.options.GOT_SLASH_U = 1;
        run.options.PARMA = "F";
        run.options.PARMAN = "T";
        run.DOSSHARE = 1;
        seams.install_fake_clock();
    }
    char level() { return tree.file(user_file)[static_cast<size_t>(record + 177)]; }
    SeamGuard seams;
    LockTracker locks;
    HostTree tree;
    long record;
    RunContext run;
};

// With locks in use, a data-file region held by another past the last attempt ends
// the run with nothing written; a run without locks changes the level unguarded,
// like everything else it writes.
TEST_F(LevelChangeInProcess, RegionHeldByAnotherStopsTheChangeWhenLocksAreUsed) {
    int held = dos_open(tree.root / user_file, dos_read_write);
    ASSERT_GE(held, 0);
    ASSERT_EQ(dos_lock(held, 0, 512), dos_lock_done);
    std::string users = tree.file(user_file);
    run.DOSSHARE = 1;
    EXPECT_EQ(run_step([&] { FIND_USER(run); }).code, 99);
    EXPECT_EQ(tree.file(user_file), users);
    run.DOSSHARE = 0;
    FIND_USER(run);
    dos_close(held);
    EXPECT_EQ(run.lookup.LEVEL_MATCH, 1);
    EXPECT_EQ(run.lookup.WORK_CHAR, 'T');
    EXPECT_EQ(level(), 'T');
}

// The new level is written as the whole 32-bit field: an upper byte set before is cleared.
TEST_F(LevelChangeInProcess, TheWholeLevelFieldIsWritten) {
    poke(tree.root / user_file, record + 178, 1);
    FIND_USER(run);
    EXPECT_EQ(tree.file(user_file).substr(static_cast<size_t>(record + 177), 4), std::string("T\0\0\0", 4));
    EXPECT_TRUE(locks.holds_nothing()) << "the region outlived the change: " << locks.held();
}

// A level that cannot be read back or written ends the run instead of being told
// as changed.
TEST_F(LevelChangeInProcess, LevelThatCannotBeWrittenEndsTheRun) {
    const char* const failing[] = {"read", "write", "flush"};
    for (const char* which : failing) {
        SCOPED_TRACE(which);
        std::string users = tree.file(user_file);
        // The lookup's own read of the record goes through; the 4-byte read back, the
        // 4-byte write of the level or the flush after it fail.
        if (std::string(which) == "read")
            dos_seam.raw_read = [](int h, void* b, unsigned n) { return n == 4 ? -1L : dos_raw_read(h, b, n); };
        else if (std::string(which) == "write")
            dos_seam.raw_write_at = [](int h, int64_t at, const void* b, unsigned n) {
                return n == 4 ? -1L : dos_raw_write_at(h, at, b, n);
            };
        else
            dos_seam.fsync = [](int) { errno = EIO; return -1; };
        EXPECT_EQ(run_step([&] { FIND_USER(run); }).code, 99);
        dos_seam.raw_read = dos_real_seams.raw_read;
        dos_seam.raw_write_at = dos_real_seams.raw_write_at;
        dos_seam.fsync = dos_real_seams.fsync;
        EXPECT_EQ(tree.file(user_file), users);
        EXPECT_TRUE(locks.holds_nothing()) << "the region outlived the step: " << locks.held();
    }
}

// A file size limit just past the level's first bytes lets a part of the new
// level through; the run must then put the old bytes back before it says that the
// file was left as it was.
long write_limit = 0;
long limited_write(int handle, int64_t at, const void* bytes, unsigned count) {
    if (at >= write_limit) return 0;
    if (at + static_cast<long>(count) > write_limit) count = static_cast<unsigned>(write_limit - at);
    return dos_raw_write_at(handle, at, bytes, count);
}

TEST_F(LevelChangeInProcess, ALevelWrittenInPartIsPutBack) {
    poke(tree.root / user_file, record + 178, 7);  // upper bytes that must come back too
    const std::string users = tree.file(user_file);
    for (long through = 1; through <= 3; ++through) {
        SCOPED_TRACE(through);
        write_limit = record + 177 + through;
        dos_seam.raw_write_at = limited_write;
        StepResult r = run_step([&] { FIND_USER(run); });
        dos_seam.raw_write_at = dos_real_seams.raw_write_at;
        EXPECT_EQ(r.code, 99);
        EXPECT_TRUE(locks.holds_nothing()) << "the region outlived the step: " << locks.held();
        EXPECT_EQ(r.out, "MEMOCAST: Unable to write, file left as it was => " + run.paths.LANPATH +
                             "_USER.CTL \a\n");
        EXPECT_EQ(tree.file(user_file), users);
    }
}

}  // namespace
