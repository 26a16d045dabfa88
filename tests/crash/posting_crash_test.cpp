// Postings and level changes killed at each of their writes. After every kill the
// base checker finds the base sound, or finds only what a kill leaves and the next
// posting mends: a block that no record holds (a posting ended before its record) and
// a piece of a record at the end of MESSAGE.CTL (one ended inside its record's
// write). Every recorded message reads its own text, the user file is sound, and a
// next posting takes the next number, with its own text for a reader and a log line
// of its own.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/seam_guard.h"
#include "crash/harness/crash_checks.h"
#include "crash/harness/kill_at_write.h"
#include "crash/harness/power_loss.h"
#include "crash/harness/tree_slots.h"
#include "platform/dos_seams.h"
#include "posting/host_fixture.h"

namespace {

const char base[] = "MSGS/GENERAL";
const char ctl[] = "MSGS/GENERAL/MESSAGE.CTL";
const char user_file[] = "ZU/LAN/_USER.CTL";
const char caller[] = "9 SAM SAMPLE X 2400 ANSI";

// The texts of the messages already in the base, of the posting under test, of a
// posting that died before it, and of the next posting after the kill.
const std::string earlier_text = "An earlier message\r\n";
const std::string killed_text = "The posting under test\r\nends at one of its writes\r\n";
const std::string dead_text = "A posting that died in its record\r\n";
const std::string next_text = "The next posting\r\n";

// The bases a posting run's groups go into, by letter: G GENERAL, T TECH.
const char* base_of(char letter) { return letter == 'G' ? base : "MSGS/TECH"; }
std::string ctl_of(char letter) { return std::string(base_of(letter)) + "/MESSAGE.CTL"; }

Group posting_of(const char* text_file, char letter = 'G') {
    Group g;
    g.text_file = std::string("C:\\TEXTS\\") + text_file;
    g.base = std::string("C:\\") + base_of(letter);
    for (char& c : g.base) c = c == '/' ? '\\' : c;
    return g;
}

// A host whose GENERAL base holds EARLIER messages posted by memocast, and whose
// option file posts KILLED.TXT into the bases of KILLED (one group a letter).
void fill_model(HostTree& model, int earlier, const std::string& killed = "G") {
    write_file(model.root / "TEXTS/EARLIER.TXT", earlier_text);
    write_file(model.root / "TEXTS/KILLED.TXT", killed_text);
    write_file(model.root / "TEXTS/DEAD.TXT", dead_text);
    write_file(model.root / "TEXTS/NEXT.TXT", next_text);
    model.add_base("MSGS/TECH");
    model.set_caller(caller);
    if (earlier > 0) {
        model.set_options(std::vector<Group>(static_cast<size_t>(earlier), posting_of("EARLIER.TXT")));
        ASSERT_EQ(model.run_here({"/I"}).exit_code, 0);
    }
    std::vector<Group> groups;
    for (char letter : killed) groups.push_back(posting_of("KILLED.TXT", letter));
    model.set_options(groups);
}

char caller_level(HostTree& tree) {
    return tree.file(user_file)[static_cast<size_t>(tree.user_offset("SAM SAMPLE") + NF_PRIVEL)];
}

// Every record of the base of LETTER, numbered from 1, and the text a reader sees for each.
void expect_recorded_texts(const HostTree& tree, const std::vector<std::string>& texts, char letter = 'G') {
    auto recs = records_of(tree.file(ctl_of(letter)));
    ASSERT_EQ(recs.size(), texts.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        const uint16_t number = static_cast<uint16_t>(i + 1);
        EXPECT_EQ(number_of(recs[i]), number);
        EXPECT_EQ(reader_text(tree.root / base_of(letter), number), std::optional<std::string>(texts[i]))
            << base_of(letter) << " message " << number;
    }
}

// The texts each base's records hold, by base letter.
using BaseTexts = std::map<char, std::vector<std::string>>;

// What a kill in the posting under test, of the groups INTO after EARLIER messages in
// GENERAL, may leave: in each base the texts of the recorded messages, the killed
// posting's after the earlier ones, as many as its groups into the base at most, and
// all of them where it finished. After a power loss (POWER_LOST) a disk may hold what
// no kill leaves, the zeros of an append whose length was kept: readers see it until
// the next posting mends it, so only the next posting's result is held to the texts.
BaseTexts check_killed_posting(const HostTree& tree, int earlier, bool killed, const std::string& into = "G",
                               bool power_lost = false) {
    BaseTexts all;
    for (char letter : std::string("GT")) {
        if (!power_lost) {
            for (const std::string& finding : base_findings(tree.root / base_of(letter))) {
            EXPECT_TRUE(killed) << finding;
            EXPECT_TRUE(finding.rfind("stray block: ", 0) == 0 || finding.rfind("partial record: ", 0) == 0)
                << finding;
        }
        }
        std::vector<std::string>& texts = all[letter];
        texts.assign(letter == 'G' ? static_cast<size_t>(earlier) : 0, earlier_text);
        const size_t before = texts.size();
        const size_t groups = static_cast<size_t>(std::count(into.begin(), into.end(), letter));
        size_t records = 0;
        for (const auto& rec : records_of(tree.file(ctl_of(letter)))) records += number_of(rec) != 0;
        EXPECT_LE(records, before + groups) << base_of(letter);
        EXPECT_TRUE(records == before + groups || killed) << base_of(letter) << ": a finished posting left out a record";
        texts.resize(std::max(before, std::min(records, before + groups)), killed_text);
        if (!power_lost) expect_recorded_texts(tree, texts, letter);
    }
    return all;
}

// The next posting after a kill, into each base: the next number, its text for a
// reader, a sound base, and a log line that stands whole on a line of its own.
void check_next_posting(HostTree& tree, BaseTexts texts) {
    EXPECT_EQ(user_file_problems(tree.root / "ZU/LAN"), std::vector<std::string>{});
    tree.set_options({posting_of("NEXT.TXT", 'G'), posting_of("NEXT.TXT", 'T')});
    RunResult next = tree.run_here({"/I"});
    EXPECT_EQ(next.exit_code, 0) << next.out;
    EXPECT_EQ(after_banner(next.out), "");
    for (auto& [letter, recorded] : texts) {
        recorded.push_back(next_text);
        expect_recorded_texts(tree, recorded, letter);
        EXPECT_EQ(base_findings(tree.root / base_of(letter)), std::vector<std::string>{});
    }
    const std::string log = tree.log();
    const size_t line = 79;
    ASSERT_GE(log.size(), 2 * line);
    EXPECT_EQ(log.substr(log.size() - 24), "C:\\TEXTS\\NEXT.TXT Sent\r\n");
    EXPECT_TRUE(log.size() == 2 * line || log[log.size() - 2 * line - 1] == '\n') << log;
}

struct PostingCase {
    const char* name;
    int earlier;                     // messages in the base before the posting
    std::vector<std::string> args;   // the posting run's arguments
    int writes;                      // the writes the posting makes
    std::string into = "G";          // the bases of its groups, one letter a group
};

void PrintTo(const PostingCase& c, std::ostream* out) { *out << c.name; }

// What a posting of case C left in TREE, cut short (KILLED) or not, and the next posting.
void check_posting_case(HostTree& tree, const PostingCase& c, bool killed, bool power_lost = false) {
    const bool changes_level = c.args.size() > 1;
    const char level = caller_level(tree);
    BaseTexts texts = check_killed_posting(tree, c.earlier, killed, c.into, power_lost);
    const bool posted = texts['G'].size() > static_cast<size_t>(c.earlier);
    check_next_posting(tree, texts);
    if (!changes_level) {
        EXPECT_EQ(level, 'F');
        return;
    }
    EXPECT_TRUE(level == 'F' || level == 'T') << level;
    EXPECT_TRUE(level == 'T' || !posted) << "a message was posted, but the level was not changed first";
    EXPECT_TRUE(level == 'T' || killed);
}

// A posting into a text file that exists (message 2 into 00001.MES), one that makes
// its text file (message 11 into 00002.MES), and one under /U /aFT that first changes
// the caller's level from F to T: text block, record and log line, the level before them.
class PostingKilled : public ::testing::TestWithParam<PostingCase> {
protected:
    void SetUp() override { fill_model(model, GetParam().earlier, GetParam().into); }
    void prepare(int slot) { trees.prepare(slot); }
    int post(int slot) { return trees[slot].main_here(GetParam().args); }
    HostTree model;
    TreeSlots trees{model};
};

TEST_P(PostingKilled, LeavesWhatTheNextPostingMends) {
    int writes = kill_at_every_write(
        {[&](int slot) { prepare(slot); }, [&](int slot) { return post(slot); }, 0,
         [&](int slot, const KillPoint&, bool killed) { check_posting_case(trees[slot], GetParam(), killed); }});
    EXPECT_EQ(writes, GetParam().writes);
}

// A power loss at each write, with every image of the writes since each file's flush.
TEST_P(PostingKilled, ByAPowerLossLeavesWhatTheNextPostingMends) {
    int writes = power_loss_at_every_write(
        {[&](int slot) { prepare(slot); }, [&](int slot) { return post(slot); }, 0,
         [&](int slot, const PowerLoss&) { check_posting_case(trees[slot], GetParam(), true, true); }});
    EXPECT_EQ(writes, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Crash, PostingKilled,
    ::testing::Values(PostingCase{"IntoAnExistingTextFile", 1, {"/I"}, 3},
                      PostingCase{"IntoANewTextFile", 10, {"/I"}, 3},
                      PostingCase{"WithALevelChange", 1, {"/I", "/U", "/aFT"}, 4},
                      // Batches: one hold of a base's lock writes the blocks of each
                      // text file it fills, then all their records, then all their log
                      // lines: two text files, then four (the last three made new, so
                      // that a kill before the records leaves blocks in files that the
                      // next posting's number does not reach); then two bases in turns.
                      PostingCase{"SeveralIntoOneBase", 8, {"/I"}, 4, "GGGG"},
                      PostingCase{"AcrossFourTextFiles", 7, {"/I"}, 6, std::string(25, 'G')},
                      PostingCase{"IntoTwoBasesInTurns", 10, {"/I"}, 9, "GGTTG"}),
    [](const ::testing::TestParamInfo<PostingCase>& info) { return std::string(info.param.name); });

// A posting into a base that a dead posting left with its block and half its record:
// the posting cuts the block off (a truncation) before its own three writes, its
// record written over the half one, and a kill at any of the four leaves the base
// for the next posting to mend in turn.
TEST(PostingKilled, WhileItMendsADeadPosting) {
    HostTree model;
    fill_model(model, 1);
    model.set_options({posting_of("DEAD.TXT")});
    ASSERT_TRUE(run_killed_at({2, Kill::after_half_write}, [&] { return model.main_here({"/I"}); }).killed);
    ASSERT_EQ(model.file(ctl).size(), 128u + 64u);
    model.set_options({posting_of("KILLED.TXT")});
    TreeSlots trees(model);
    int writes = kill_at_every_write(
        {[&](int slot) { trees.prepare(slot); }, [&](int slot) { return trees[slot].main_here({"/I"}); }, 0,
         [&](int slot, const KillPoint&, bool killed) {
             check_next_posting(trees[slot], check_killed_posting(trees[slot], 1, killed));
         }});
    EXPECT_EQ(writes, 4);
}

// /M finds the caller's message in BIO and changes the level: one write of the
// level's four bytes, after which the level is T and before which it is F, whole.
class LevelChangeKilled : public ::testing::Test {
protected:
    void SetUp() override {
        fill_model(model, 1);
        model.add_base("MSGS/BIO", ctl_record(1, "SAM SAMPLE"));
        bio = model.file("MSGS/BIO/MESSAGE.CTL");
        level_at = model.user_offset("SAM SAMPLE") + NF_PRIVEL;
    }
    int scan(int slot) { return trees[slot].main_here({"/MC:\\MSGS\\BIO", "/aFT"}); }
    // The old level or the new one, whole, the new one where the scan ended.
    void check(int slot, bool cut) {
        HostTree& tree = trees[slot];
        const std::string level = tree.file(user_file).substr(static_cast<size_t>(level_at), 4);
        EXPECT_TRUE(level == std::string("F\0\0\0", 4) || level == std::string("T\0\0\0", 4)) << level;
        EXPECT_TRUE(level[0] == 'T' || cut);
        EXPECT_EQ(tree.file("MSGS/BIO/MESSAGE.CTL"), bio);
        EXPECT_EQ(base_findings(tree.root / base), std::vector<std::string>{});
        check_next_posting(tree, {{'G', {earlier_text}}, {'T', {}}});
    }
    HostTree model;
    std::string bio;
    long level_at = 0;
    TreeSlots trees{model};
};

TEST_F(LevelChangeKilled, LeavesTheOldLevelOrTheNewOne) {
    int writes = kill_at_every_write({[&](int slot) { trees.prepare(slot); }, [&](int slot) { return scan(slot); }, 2,
                                      [&](int slot, const KillPoint&, bool killed) { check(slot, killed); }});
    EXPECT_EQ(writes, 1);
}

// A scan that ended with its code has the new level on the disk.
TEST_F(LevelChangeKilled, ByAPowerLossLeavesTheOldLevelOrTheNewOne) {
    int writes = power_loss_at_every_write({[&](int slot) { trees.prepare(slot); }, [&](int slot) { return scan(slot); },
                                            2, [&](int slot, const PowerLoss& loss) { check(slot, !loss.finished); }});
    EXPECT_EQ(writes, 1);
}

// A posting that makes its text files flushes their blocks and then their
// directory, so that both reach the disk before the records that name the messages,
// and the records before the log line that says they were sent. A hold's blocks are
// all written before the first flush, each file's way to the disk started (S) when
// there are several, so that their flushes can go in one journal commit.
TEST(PostingDurability, NewTextFilesAndTheirDirectoryAreFlushedBeforeTheRecords) {
    static std::string events;
    struct Case {
        int groups;
        const char* events;
    };
    const Case cases[] = {{1, "WFDWFW"}, {25, "WSWSWSFFFDWFW"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        events.clear();
        HostTree tree;
        fill_model(tree, 0, std::string(static_cast<size_t>(c.groups), 'G'));
        SeamGuard seams;
        dos_seam.raw_write = [](int handle, const void* bytes, unsigned count) {
            events += 'W';
            return dos_raw_write(handle, bytes, count);
        };
        dos_seam.raw_write_at = [](int handle, int64_t offset, const void* bytes, unsigned count) {
            events += 'W';
            return dos_raw_write_at(handle, offset, bytes, count);
        };
        dos_seam.sync_file_range = [](int fd, off_t offset, off_t count, unsigned int flags) {
            events += 'S';
            return dos_real_seams.sync_file_range(fd, offset, count, flags);
        };
        dos_seam.fsync = [](int fd) {
            struct stat st;
            events += fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? 'D' : 'F';
            return dos_real_seams.fsync(fd);
        };
        ASSERT_EQ(tree.run_here({"/I"}).exit_code, 0);
        EXPECT_EQ(events, c.events) << "blocks, their flushes, the directory's flush, records, their flush, log line";
    }
}

}  // namespace
