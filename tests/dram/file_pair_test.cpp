// Creating, naming, opening and closing a pair, and the dispatcher's table.
#include <fcntl.h>

#include <stdexcept>

#include "common/read_only_files.h"
#include "dram/dram_fixture.h"
#include "dram/pair_check.h"

namespace {

using FilePair = PairTest;

TEST_F(FilePair, NewPairIsAZeroFillerAndAnEmptyTableOf503Slots) {
    CREATE_PAIR();
    EXPECT_EQ(fcb->DRAM_STATUS, 1);
    EXPECT_EQ(DATA(), std::string(512, '\0'));
    EXPECT_EQ(INDEX(), std::string(3024, '\0'));
    ASSERT_EQ(DRAM(DRAM_CODE_CLOSE, fcb), 0);
    ASSERT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 0);
    EXPECT_EQ(INDEX_SLOTS(fcb->IDX_HANDLE), 503);
    EXPECT_EQ(READ_USER(fcb, "anyone"), -1);
}

TEST_F(FilePair, WrongStateAnswersItsCodeAndChangesNothing) {
    EXPECT_EQ(DRAM(DRAM_CODE_CLOSE, fcb), 4);
    EXPECT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 1) << "no files yet";
    EXPECT_EQ(fcb->DRAM_STATUS, 0);
    for (int16_t code : {DRAM_CODE_ADD, DRAM_CODE_READ, DRAM_CODE_REORG, DRAM_CODE_ADD_APPEND,
                         DRAM_CODE_READ_BY_HASH, DRAM_CODE_DELETE, DRAM_CODE_UNDELETE}) {
        EXPECT_EQ(DRAM(code, fcb), -1) << code;
    }
    EXPECT_FALSE(file_exists(CTL()));
    CREATE_PAIR();
    int dat = fcb->DAT_HANDLE;
    EXPECT_EQ(DRAM(DRAM_CODE_CREATE, fcb), 2);
    EXPECT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 3);
    EXPECT_EQ(fcb->DAT_HANDLE, dat);
}

TEST_F(FilePair, CodeOutsideTheTableAnswersMinusOne) {
    EXPECT_EQ(DRAM(10, fcb), -1);
    EXPECT_EQ(DRAM(-1, fcb), -1);
    EXPECT_EQ(DRAM(DRAM_CODE_READ, nullptr), -1);
}

TEST_F(FilePair, CreateNeverReplacesAFileOfThePair) {
    const char* names[] = {"_USER.CTL", "_USER.IDX"};
    for (int i = 0; i < 2; ++i) {
        const char* existing = names[i];
        TempDir d;
        write_file(d / existing, "keep");
        DRAM_FCB* block = USER_BLOCK(d.path());
        EXPECT_EQ(DRAM(DRAM_CODE_CREATE, block), 2) << existing;
        EXPECT_EQ(block->DRAM_STATUS, 0);
        EXPECT_EQ(read_file(d / existing), "keep");
        // The other file, made before the refusal, is gone again.
        EXPECT_FALSE(file_exists(d / names[1 - i]));
        RELEASE_FCB(block);
    }
}

TEST_F(FilePair, OwnerClosesAnOpenPairAndItsRegionsWhenAnExceptionUnwinds) {
    CREATE_PAIR();
    int held = -1;
    try {
        DRAM_BLOCK owned(USER_BLOCK(dir.path() + "/"));
        owned->RECORD_LOCKING = 1;
        ASSERT_EQ(DRAM(DRAM_CODE_OPEN, owned.get()), 0);
        ASSERT_EQ(LOCK_DAT(owned.get(), 0, USER_RECORD_SIZE), 0);
        held = owned->DAT_HANDLE;
        throw std::runtime_error("the run ends early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(fcntl(held, F_GETFD), -1) << "the data-file handle is still open";
    // The region the owned block held is free for another handle on the file.
    int other = DOS_OPEN(CTL(), DOS_READ_WRITE);
    ASSERT_GE(other, 0);
    EXPECT_EQ(DOS_LOCK(other, 0, USER_RECORD_SIZE), DOS_LOCK_DONE);
    DOS_CLOSE(other);
}

long FULL_DISK(int, const void*, unsigned) { return 0; }

TEST_F(FilePair, CreateOnAFullDiskRemovesWhatItMade) {
    DOS_SEAM.raw_write = FULL_DISK;
    EXPECT_EQ(DRAM(DRAM_CODE_CREATE, fcb), 2);
    EXPECT_EQ(fcb->DRAM_STATUS, 0);
    EXPECT_FALSE(file_exists(CTL()));
    EXPECT_FALSE(file_exists(IDX()));
}

TEST_F(FilePair, OpenWithAFileMissingStaysClosed) {
    CREATE_PAIR();
    ASSERT_EQ(DRAM(DRAM_CODE_CLOSE, fcb), 0);
    for (const std::string& missing : {IDX(), CTL()}) {
        std::string kept = read_file(missing);
        std::remove(missing.c_str());
        EXPECT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 1);
        EXPECT_EQ(fcb->DRAM_STATUS, 0);
        write_file(missing, kept);
    }
    EXPECT_EQ(DRAM(DRAM_CODE_OPEN, fcb), 0);
}

struct NAMING_CASE {
    const char* PATH;
    const char* COMPLETED;
    const char* DAT;
    const char* IDX;
};

class Naming : public ::testing::TestWithParam<NAMING_CASE> {};

TEST_P(Naming, PathIsCompletedAndNamesBuilt) {
    const NAMING_CASE& c = GetParam();
    DRAM_FCB* block = USER_BLOCK(c.PATH);
    BUILD_FILENAMES(block);
    EXPECT_STREQ(block->DRAM_PATH, c.COMPLETED);
    EXPECT_STREQ(block->DAT_FILE, c.DAT);
    EXPECT_STREQ(block->IDX_FILE, c.IDX);
    RELEASE_FCB(block);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Naming,
    ::testing::Values(NAMING_CASE{"C:\\BBS", "C:\\BBS\\", "C:\\BBS\\_USER.CTL", "C:\\BBS\\_USER.IDX"},
                      NAMING_CASE{"C:\\BBS\\", "C:\\BBS\\", "C:\\BBS\\_USER.CTL", "C:\\BBS\\_USER.IDX"},
                      NAMING_CASE{"", "", "_USER.CTL", "_USER.IDX"},
                      NAMING_CASE{"\\", "\\", "\\_USER.CTL", "\\_USER.IDX"},
                      NAMING_CASE{"C:", "C:\\", "C:\\_USER.CTL", "C:\\_USER.IDX"},
                      NAMING_CASE{"/srv/bbs", "/srv/bbs/", "/srv/bbs/_USER.CTL", "/srv/bbs/_USER.IDX"},
                      NAMING_CASE{"C:\\BBS/", "C:\\BBS/", "C:\\BBS/_USER.CTL", "C:\\BBS/_USER.IDX"}));

TEST(FilePairDrive, PairOnAMappedDriveInDosForm) {
    TempDir drive;
    make_dirs(drive / "ZU/LAN");
    setenv("MEMOCAST_DRIVE_Q", drive.path().c_str(), 1);
    DRAM_FCB* block = USER_BLOCK("q:\\zu\\lan");
    EXPECT_EQ(DRAM(DRAM_CODE_CREATE, block), 0);
    EXPECT_EQ(DRAM(DRAM_CODE_CLOSE, block), 0);
    EXPECT_EQ(read_file(drive / "ZU/LAN/_USER.IDX").size(), 3024u);
    RELEASE_FCB(block);
    unsetenv("MEMOCAST_DRIVE_Q");
}

TEST(OpenMode, ReadWriteSharedDenyNone) { EXPECT_EQ(O_MODE(2), 0x42); }

// A pair with one file or both read-only. Without OPEN_FOR_READING the open fails
// and says which file; with it the pair is read (without the regions, which a file
// open for reading cannot hold) and every change is refused.
TEST(ReadOnlyPair, ReaderOpensForReadingAndEveryChangeIsRefused) {
    struct Case {
        const char* READ_ONLY;
        bool INDEX, DATA;
        int16_t OPEN_REFUSAL;   // what the open for writing says
    };
    const Case cases[] = {
        {"index", true, false, DRAM_REFUSAL_INDEX_NOT_OPENED},
        {"data file", false, true, DRAM_REFUSAL_DATA_NOT_OPENED},
        {"both", true, true, DRAM_REFUSAL_INDEX_NOT_OPENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.READ_ONLY);
        TempDir dir;
        DRAM_BLOCK writer(USER_BLOCK(dir.path() + "/"));
        ASSERT_EQ(DRAM(DRAM_CODE_CREATE, writer.get()), 0);
        ASSERT_EQ(ADD_USER(writer.get(), "abc", 5), 0);
        ASSERT_EQ(DRAM(DRAM_CODE_CLOSE, writer.get()), 0);
        std::vector<std::string> read_only;
        if (c.INDEX) read_only.push_back(dir / "_USER.IDX");
        if (c.DATA) read_only.push_back(dir / "_USER.CTL");
        const std::string idx = read_file(dir / "_USER.IDX");
        const std::string ctl = read_file(dir / "_USER.CTL");
        ReadOnlyFiles refusing(read_only);

        EXPECT_EQ(DRAM(DRAM_CODE_OPEN, writer.get()), 1);
        EXPECT_EQ(writer->REFUSAL, c.OPEN_REFUSAL);
        DRAM_BLOCK reader(USER_BLOCK(dir.path() + "/"));
        reader->OPEN_FOR_READING = 1;
        reader->RECORD_LOCKING = 1;
        ASSERT_EQ(DRAM(DRAM_CODE_OPEN, reader.get()), 0);
        EXPECT_EQ(reader->IDX_READ_ONLY, c.INDEX ? 1 : 0);
        EXPECT_EQ(reader->DAT_READ_ONLY, c.DATA ? 1 : 0);
        EXPECT_EQ(READ_USER(reader.get(), "ABC"), 0);
        EXPECT_EQ(GET_U32(reader->USER_REC + USER_CALLER_NO), 5u);
        EXPECT_EQ(reader->DAT_LOCK_ACTIVE + reader->IDX_LOCK_ACTIVE, 0);
        EXPECT_EQ(ADD_USER(reader.get(), "new"), -1);
        EXPECT_EQ(reader->REFUSAL, DRAM_REFUSAL_READ_ONLY);
        for (int16_t code : {DRAM_CODE_DELETE, DRAM_CODE_UNDELETE, DRAM_CODE_REORG}) {
            SET_KEY(reader.get(), "abc");
            EXPECT_EQ(DRAM(code, reader.get()), -1) << code;
            EXPECT_EQ(reader->REFUSAL, DRAM_REFUSAL_READ_ONLY) << code;
        }
        EXPECT_EQ(CHECK_PAIR(reader.get()).PROBLEMS, std::vector<std::string>{});
        EXPECT_EQ(read_file(dir / "_USER.IDX"), idx);
        EXPECT_EQ(read_file(dir / "_USER.CTL"), ctl);
    }
}

}  // namespace
