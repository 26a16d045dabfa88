// Consecutive groups into one base are posted together, under one hold of its lock:
// every file ends byte for byte as runs of one group each leave it, and a hold ends
// after as many messages, or as long a time, as the other posters can wait out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "common/seam_guard.h"
#include "posting/host_fixture.h"

namespace {

const std::string som = "\r\n\x18SOM";

Group group_into(const char* base, int n) {
    Group g;
    g.base = std::string("C:\\MSGS\\") + base;
    g.text_file = n % 2 ? "C:\\TEXTS\\HELLO.TXT" : "C:\\TEXTS\\OTHER.TXT";
    g.about = "Message " + std::to_string(n);
    return g;
}

// Groups into the bases named by the letters of PATTERN, in turn: G GENERAL, P PUBLIC.
std::vector<Group> groups_of(const std::string& pattern) {
    std::vector<Group> groups;
    for (char b : pattern) groups.push_back(group_into(b == 'G' ? "GENERAL" : "PUBLIC", static_cast<int>(groups.size())));
    return groups;
}

struct BatchCase {
    const char* name;
    int earlier;            // messages GENERAL holds before
    bool dead_poster;       // GENERAL ends with a dead poster's block and half record
    std::string pattern;    // the run's groups, by base
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchPosting : public ::testing::TestWithParam<BatchCase> {
protected:
    void SetUp() override {
        const BatchCase& c = GetParam();
        write_file(model.root / "TEXTS/OTHER.TXT", "Another text for %F\r\n");
        if (c.earlier > 0) {
            model.set_options(std::vector<Group>(static_cast<size_t>(c.earlier), group_into("GENERAL", 1)));
            ASSERT_EQ(model.run_here({"/I"}).exit_code, 0);
        }
        if (c.dead_poster) {
            model.add_base("MSGS/GENERAL", ctl_record(1) + ctl_record(2, "DEAD").substr(0, 64));
            write_file(model.root / "MSGS/GENERAL/ZUMSGS/00001.MES", som + "0\r\nheld\r\n" + som + "1\r\ndead\r\n");
        }
        clock.set_wall_time(767'000'000);
    }
    SeamGuard seams;
    FakeClock& clock = seams.install_fake_clock();
    HostTree model;
};

TEST_P(BatchPosting, LeavesEveryFileAsRunsOfOneGroupDo) {
    const std::vector<Group> groups = groups_of(GetParam().pattern);
    HostTree batched(HostTree::CopyOf{model});
    batched.set_options(groups);
    ASSERT_EQ(batched.run_here({"/I"}).exit_code, 0);

    HostTree one_by_one(HostTree::CopyOf{model});
    for (const Group& g : groups) {
        one_by_one.set_options({g});
        ASSERT_EQ(one_by_one.run_here({"/I"}).exit_code, 0);
    }
    one_by_one.set_options(groups);
    EXPECT_EQ(batched.snapshot(), one_by_one.snapshot());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchPosting,
    ::testing::Values(BatchCase{"AcrossTextFilesOldAndNew", 7, false, std::string(25, 'G')},
                      BatchCase{"IntoTwoBasesInTurns", 3, false, "GGPPPGGGPG"},
                      BatchCase{"AfterADeadPoster", 0, true, std::string(12, 'G')},
                      BatchCase{"MoreThanOneHoldTakes", 0, false, std::string(105, 'G')}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// The holds of a base's lock in which something was written (the whole-file check's
// holds write nothing), and how long each flush of a regular file takes.
int holds_that_wrote = 0;
bool holding = false, wrote = false;
FakeClock* slow_clock = nullptr;
std::chrono::milliseconds flush_takes{0};

bool is_control_file(int fd) {
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 && std::string(path, static_cast<size_t>(n)).ends_with("MESSAGE.CTL");
}

TEST(BatchPostingHold, EndsAfterAHundredMessagesOrASecondOrSixteenMegabytes) {
    struct Case {
        int groups;
        int flush_ms;       // the time each flush of a text or control file takes
        size_t other_text;  // the length of the text every other group posts; 0: a line
        int holds;
    };
    // Ten messages a text file, each file's blocks flushed once, then the records once:
    // the time is looked at before each text file after a hold's first is written, the
    // bytes of the blocks built before each text file after the first is prepared (five
    // texts of 2 MB a file: the third file goes to a second hold).
    const Case cases[] = {{30, 0, 0, 1},    {105, 0, 0, 2},  {30, 300, 0, 1},
                          {30, 600, 0, 2},  {30, 1000, 0, 3}, {30, 0, size_t{2} << 20, 2}};
    std::map<std::string, std::string> texts_in_one_hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " groups, " << c.flush_ms << " ms a flush");
        SeamGuard seams;
        slow_clock = &seams.install_fake_clock();
        flush_takes = std::chrono::milliseconds(c.flush_ms);
        holds_that_wrote = 0;
        dos_seam.fcntl = [](int fd, int command, struct flock* lock) {
            const int result = dos_real_seams.fcntl(fd, command, lock);
            if (result == 0 && is_control_file(fd)) {
                if (lock->l_type == F_UNLCK && holding && wrote) ++holds_that_wrote;
                holding = lock->l_type != F_UNLCK;
                wrote = false;
            }
            return result;
        };
        dos_seam.raw_write = [](int handle, const void* bytes, unsigned count) {
            wrote = wrote || holding;
            return dos_raw_write(handle, bytes, count);
        };
        dos_seam.raw_write_at = [](int handle, int64_t offset, const void* bytes, unsigned count) {
            wrote = wrote || holding;
            return dos_raw_write_at(handle, offset, bytes, count);
        };
        dos_seam.fsync = [](int fd) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) slow_clock->advance(flush_takes);
            return dos_real_seams.fsync(fd);
        };
        HostTree tree;
        write_file(tree.root / "TEXTS/OTHER.TXT",
                   c.other_text ? std::string(c.other_text - 2, 'x') + "\r\n" : "Another text for %F\r\n");
        tree.set_options(groups_of(std::string(static_cast<size_t>(c.groups), 'G')));
        ASSERT_EQ(tree.run_here({"/I"}).exit_code, 0);
        EXPECT_EQ(holds_that_wrote, c.holds);
        EXPECT_EQ(records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).size(), static_cast<size_t>(c.groups));
        // The text files end as one hold writes them, however many holds the time takes.
        for (const char* name : {"00001.MES", "00002.MES", "00003.MES"}) {
            const std::string file = tree.file(std::string("MSGS/GENERAL/ZUMSGS/") + name);
            if (c.other_text) continue;
            if (c.groups == 30 && c.flush_ms == 0) texts_in_one_hold[name] = file;
            EXPECT_TRUE(c.groups != 30 || file == texts_in_one_hold[name]) << name;
        }
    }
}

}  // namespace
