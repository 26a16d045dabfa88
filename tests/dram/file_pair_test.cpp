// Creating, naming, opening and closing a pair, and the dispatcher's table.
#include <fcntl.h>

#include <stdexcept>

#include "common/read_only_files.h"
#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

namespace {

using FilePair = PairTest;

// The index is 504 entries of six bytes, a header and 503 slots, so 504 * 6 = 3024. The zero
// filler takes record 0 of the data file, which leaves record 1 for the first user. Closing and
// opening again shows that the slot count holds for an index read back from disk.
TEST_F(FilePair, NewPairIsAZeroFillerAndAnEmptyTableOf503Slots) {
    create_pair();
    EXPECT_EQ(fcb->DRAM_STATUS, 1);
    EXPECT_EQ(data_image(), std::string(512, '\0'));
    EXPECT_EQ(index_image(), std::string(3024, '\0'));
    ASSERT_EQ(DRAM(dram_code_close, fcb), 0);
    ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
    EXPECT_EQ(index_slots(fcb->IDX_HANDLE), 503);
    EXPECT_EQ(read_user(fcb, "anyone"), -1);
}

// Each refusal has its own code: 4 for closing a closed block, 1 for opening without files, 2 for
// creating and 3 for opening when already open.
TEST_F(FilePair, WrongStateAnswersItsCodeAndChangesNothing) {
    EXPECT_EQ(DRAM(dram_code_close, fcb), 4);
    EXPECT_EQ(DRAM(dram_code_open, fcb), 1) << "no files yet";
    EXPECT_EQ(fcb->DRAM_STATUS, 0);
    for (int16_t code : {dram_code_add, dram_code_read, dram_code_reorg, dram_code_add_append,
                         dram_code_read_by_hash, dram_code_delete, dram_code_undelete}) {
        EXPECT_EQ(DRAM(code, fcb), -1) << code;
    }
    // None of the refused calls may leave a file behind, or the create below would answer 2.
    EXPECT_FALSE(file_exists(ctl_path()));
    create_pair();
    // The same handle afterwards shows that neither refused call opened the data file anew over
    // the one in use.
    int dat = fcb->DAT_HANDLE;
    EXPECT_EQ(DRAM(dram_code_create, fcb), 2);
    EXPECT_EQ(DRAM(dram_code_open, fcb), 3);
    EXPECT_EQ(fcb->DAT_HANDLE, dat);
}

TEST_F(FilePair, CodeOutsideTheTableAnswersMinusOne) {
    EXPECT_EQ(DRAM(10, fcb), -1);
    EXPECT_EQ(DRAM(-1, fcb), -1);
    // A valid code with no block must be answered before the block is looked at.
    EXPECT_EQ(DRAM(dram_code_read, nullptr), -1);
}

TEST_F(FilePair, CreateNeverReplacesAFileOfThePair) {
    const char* names[] = {"_USER.CTL", "_USER.IDX"};
    // Both orders are tried, since the refusal can come at the first file or after the other has
    // been made; 1 - i names the file that did not exist.
    for (int i = 0; i < 2; ++i) {
        const char* existing = names[i];
        TempDir d;
        write_file(d / existing, "keep");
        DramFcb* block = user_block(d.path());
        EXPECT_EQ(DRAM(dram_code_create, block), 2) << existing;
        EXPECT_EQ(block->DRAM_STATUS, 0);
        EXPECT_EQ(read_file(d / existing), "keep");
        // The other file, made before the refusal, is gone again.
        EXPECT_FALSE(file_exists(d / names[1 - i]));
        RELEASE_FCB(block);
    }
}

TEST_F(FilePair, OwnerClosesAnOpenPairAndItsRegionsWhenAnExceptionUnwinds) {
    create_pair();
    // Copied out of the block, because the owner is already gone when the handle is checked after
    // the catch.
    int held = -1;
    try {
        DramBlock owned(user_block(dir.path() + "/"));
        owned->RECORD_LOCKING = 1;
        ASSERT_EQ(DRAM(dram_code_open, owned.get()), 0);
        ASSERT_EQ(LOCK_DAT(owned.get(), 0, user_record_size), 0);
        held = owned->DAT_HANDLE;
        throw std::runtime_error("the run ends early");
    } catch (const std::runtime_error&) {
    }
    // This check has to come before the dos_open below, which may be given the same descriptor
    // number and make the closed handle look open.
    EXPECT_EQ(fcntl(held, F_GETFD), -1) << "the data-file handle is still open";
    // The region the owned block held is free for another handle on the file.
    int other = dos_open(ctl_path(), dos_read_write);
    ASSERT_GE(other, 0);
    EXPECT_EQ(dos_lock(other, 0, user_record_size), dos_lock_done);
    dos_close(other);
}

// Reports zero bytes written, so a caller notices only by comparing the count with what it asked
// for.
long full_disk(int, const void*, unsigned) { return 0; }

TEST_F(FilePair, CreateOnAFullDiskRemovesWhatItMade) {
    dos_seam.raw_write = full_disk;
    EXPECT_EQ(DRAM(dram_code_create, fcb), 2);
    EXPECT_EQ(fcb->DRAM_STATUS, 0);
    EXPECT_FALSE(file_exists(ctl_path()));
    EXPECT_FALSE(file_exists(idx_path()));
}

TEST_F(FilePair, OpenWithAFileMissingStaysClosed) {
    create_pair();
    ASSERT_EQ(DRAM(dram_code_close, fcb), 0);
    // Each round takes away one file and puts its bytes back, so the next round lacks only the
    // other one and the last open finds the pair whole.
    for (const std::string& missing : {idx_path(), ctl_path()}) {
        std::string kept = read_file(missing);
        std::remove(missing.c_str());
        EXPECT_EQ(DRAM(dram_code_open, fcb), 1);
        EXPECT_EQ(fcb->DRAM_STATUS, 0);
        write_file(missing, kept);
    }
    EXPECT_EQ(DRAM(dram_code_open, fcb), 0);
}

struct NamingCase {
    const char* path;
    const char* completed;
    const char* dat;
    const char* idx;
};

class Naming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(Naming, PathIsCompletedAndNamesBuilt) {
    const NamingCase& c = GetParam();
    DramFcb* block = user_block(c.path);
    // Called directly and not through a create, so the paths need not exist on the machine running
    // the test.
    BUILD_FILENAMES(block);
    EXPECT_STREQ(block->DRAM_PATH, c.completed);
    EXPECT_STREQ(block->DAT_FILE, c.dat);
    EXPECT_STREQ(block->IDX_FILE, c.idx);
    RELEASE_FCB(block);
}

// A separator is added only to a path that is not empty and does not already end in either kind.
// The added one follows the path's style: C:\BBS gains a backslash, /srv/bbs a slash. A bare C:
// becomes C:\, and an empty path stays empty, leaving plain file names.
INSTANTIATE_TEST_SUITE_P(
    Paths, Naming,
    ::testing::Values(NamingCase{"C:\\BBS", "C:\\BBS\\", "C:\\BBS\\_USER.CTL", "C:\\BBS\\_USER.IDX"},
                      NamingCase{"C:\\BBS\\", "C:\\BBS\\", "C:\\BBS\\_USER.CTL", "C:\\BBS\\_USER.IDX"},
                      NamingCase{"", "", "_USER.CTL", "_USER.IDX"},
                      NamingCase{"\\", "\\", "\\_USER.CTL", "\\_USER.IDX"},
                      NamingCase{"C:", "C:\\", "C:\\_USER.CTL", "C:\\_USER.IDX"},
                      NamingCase{"/srv/bbs", "/srv/bbs/", "/srv/bbs/_USER.CTL", "/srv/bbs/_USER.IDX"},
                      NamingCase{"C:\\BBS/", "C:\\BBS/", "C:\\BBS/_USER.CTL", "C:\\BBS/_USER.IDX"}));

TEST(FilePairDrive, PairOnAMappedDriveInDosForm) {
    TempDir drive;
    make_dirs(drive / "ZU/LAN");
    // Set before the create, which resolves q: through it. The directories are upper case and the
    // path lower case, so the lookup must also ignore case.
    setenv("MEMOCAST_DRIVE_Q", drive.path().c_str(), 1);
    DramFcb* block = user_block("q:\\zu\\lan");
    EXPECT_EQ(DRAM(dram_code_create, block), 0);
    EXPECT_EQ(DRAM(dram_code_close, block), 0);
    EXPECT_EQ(read_file(drive / "ZU/LAN/_USER.IDX").size(), 3024u);
    RELEASE_FCB(block);
    unsetenv("MEMOCAST_DRIVE_Q");
}

// 0x40 is the DOS sharing mode deny none and 2 is read-write access, together 0x42.
TEST(OpenMode, ReadWriteSharedDenyNone) { EXPECT_EQ(O_MODE(2), 0x42); }

// A pair with one file or both read-only. Without open_for_reading the open fails
// and says which file; with it the pair is read (without the regions, which a file
// open for reading cannot hold) and every change is refused.
TEST(ReadOnlyPair, ReaderOpensForReadingAndEveryChangeIsRefused) {
    struct Case {
        const char* read_only;
        bool index, data;
        int16_t open_refusal;   // what the open for writing says
    };
    // With both files read-only the refusal names the index, so the index has to be reported ahead
    // of the data file.
    const Case cases[] = {
        {"index", true, false, dram_refusal_index_not_opened},
        {"data file", false, true, dram_refusal_data_not_opened},
        {"both", true, true, dram_refusal_index_not_opened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read_only);
        TempDir dir;
        DramBlock writer(user_block(dir.path() + "/"));
        ASSERT_EQ(DRAM(dram_code_create, writer.get()), 0);
        ASSERT_EQ(add_user(writer.get(), "abc", 5), 0);
        ASSERT_EQ(DRAM(dram_code_close, writer.get()), 0);
        std::vector<std::string> read_only;
        if (c.index) read_only.push_back(dir / "_USER.IDX");
        if (c.data) read_only.push_back(dir / "_USER.CTL");
        // Both images are taken after the writer has closed, and are compared at the end to show
        // that no refused change reached the disk.
        const std::string idx = read_file(dir / "_USER.IDX");
        const std::string ctl = read_file(dir / "_USER.CTL");
        ReadOnlyFiles refusing(read_only);

        EXPECT_EQ(DRAM(dram_code_open, writer.get()), 1);
        EXPECT_EQ(writer->refusal, c.open_refusal);
        DramBlock reader(user_block(dir.path() + "/"));
        reader->open_for_reading = 1;
        // Locking is asked for on purpose: the read below must succeed and still leave both lock
        // flags at zero.
        reader->RECORD_LOCKING = 1;
        ASSERT_EQ(DRAM(dram_code_open, reader.get()), 0);
        // The flags are kept for each file. With only one file read-only the other is not marked,
        // yet every change is still refused.
        EXPECT_EQ(reader->idx_read_only, c.index ? 1 : 0);
        EXPECT_EQ(reader->dat_read_only, c.data ? 1 : 0);
        // The record was added as abc, so finding it as ABC shows that keys ignore case; the
        // caller number 5 shows it is the right record.
        EXPECT_EQ(read_user(reader.get(), "ABC"), 0);
        EXPECT_EQ(get_u32(reader->USER_REC + USER_CALLER_NO), 5u);
        EXPECT_EQ(reader->DAT_LOCK_ACTIVE + reader->IDX_LOCK_ACTIVE, 0);
        EXPECT_EQ(add_user(reader.get(), "new"), -1);
        // A closed block also answers -1, so the refusal code is what tells a read-only pair
        // apart.
        EXPECT_EQ(reader->refusal, dram_refusal_read_only);
        for (int16_t code : {dram_code_delete, dram_code_undelete, dram_code_reorg}) {
            set_key(reader.get(), "abc");
            EXPECT_EQ(DRAM(code, reader.get()), -1) << code;
            EXPECT_EQ(reader->refusal, dram_refusal_read_only) << code;
        }
        EXPECT_EQ(check_pair(reader.get()).problems, std::vector<std::string>{});
        EXPECT_EQ(read_file(dir / "_USER.IDX"), idx);
        EXPECT_EQ(read_file(dir / "_USER.CTL"), ctl);
    }
}

}  // namespace
