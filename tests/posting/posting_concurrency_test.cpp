// Posters as separate processes: many at once into one base, one killed while it
// holds the lock, and one that meets a full disk.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "common/seam_guard.h"
#include "posting/host_fixture.h"

namespace {

// The blocks of a message text file by marker digit, in file order.
std::vector<std::pair<char, std::string>> blocks_of(const std::string& text) {
    // The opener is six bytes: CR, LF, 0x18 and "SOM". The marker digit follows, then CR LF, so a
    // block's body starts nine bytes after its opener.
    std::vector<std::pair<char, std::string>> blocks;
    const std::string opener = "\r\n\x18SOM";
    size_t at = text.find(opener);
    // Text before the first opener is reported as a failure. An empty or missing file fails here
    // too, and gives no blocks.
    EXPECT_EQ(at, 0u);
    while (at != std::string::npos) {
        size_t body = at + opener.size() + 3;
        size_t next = text.find(opener, body);
        // The last block has no opener after it, so npos goes in as the length and takes the rest
        // of the text.
        blocks.emplace_back(text[at + opener.size()], text.substr(body, next == std::string::npos ? next : next - body));
        at = next;
    }
    return blocks;
}

// Eight posters send 25 messages each, every one with a text of its own, into a base that starts
// empty. Afterwards the control file, the text files and the log must agree on 200 messages.
TEST(PostingConcurrency, EightPostersTakeConsecutiveUniqueNumbers) {
    constexpr int poster_count = 8, messages = 25;
    HostTree tree;
    for (int p = 0; p < poster_count; ++p) {
        std::vector<Group> groups;
        for (int m = 0; m < messages; ++m) {
            std::string name = "P" + std::to_string(p) + "M" + std::to_string(m) + ".TXT";
            write_file(tree.root / ("TEXTS/" + name), "poster " + std::to_string(p) + " message " + std::to_string(m) + "\r\n");
            Group g;
            g.text_file = "C:\\TEXTS\\" + name;
            g.from = "POSTER " + std::to_string(p);
            g.about = "MESSAGE " + std::to_string(m);
            groups.push_back(g);
        }
        write_file(tree.root / ("ZU/P" + std::to_string(p) + ".OPT"), option_text(groups));
    }
    // All posters are started before any is waited for, so that their runs can overlap.
    std::vector<RunningProgram> posters;
    for (int p = 0; p < poster_count; ++p)
        posters.push_back(start_program(MEMOCAST_BIN, {"/IP" + std::to_string(p) + ".OPT", "/N"}, tree.options()));
    for (RunningProgram& poster : posters) {
        RunResult r = finish_program(poster);
        EXPECT_EQ(r.exit_code, 0) << r.out;
    }

    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), size_t{poster_count * messages});
    std::map<std::string, std::vector<std::pair<char, std::string>>> files;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root / "MSGS/GENERAL/ZUMSGS"))
        files[entry.path().filename().string()] = blocks_of(read_file(entry.path()));
    std::set<std::string> bodies;
    for (size_t i = 0; i < recs.size(); ++i) {
        uint16_t n = number_of(recs[i]);
        // Record i must hold number i + 1, so a gap, a repeat or records out of order would stop
        // the test here.
        ASSERT_EQ(n, i + 1);
        char file[16];
        // Ten messages share a text file: numbers 1 to 10 give 00001.MES, 11 gives 00002.MES and
        // 200 gives 00020.MES.
        std::snprintf(file, sizeof file, "%05d.MES", (n + 9) / 10);
        // A file that is not there gives an empty list, which the size check below catches before
        // the slot is read.
        const auto& blocks = files[file];
        // The slot is both the block's place in the file and its marker digit: message 10 has slot
        // 9, message 11 slot 0.
        const size_t slot = (n - 1) % 10;
        ASSERT_GT(blocks.size(), slot) << n;
        EXPECT_EQ(blocks[slot].first, static_cast<char>('0' + slot)) << n;
        // Which poster got which number differs from run to run, so the record itself tells whose
        // text to expect. The cuts drop "POSTER " (7 characters) and "MESSAGE " (8).
        std::string poster = field_text(recs[i], 3, 31).substr(7), message = field_text(recs[i], 65, 31).substr(8);
        EXPECT_EQ(blocks[slot].second, "poster " + poster + " message " + message + "\r\n") << n;
        bodies.insert(blocks[slot].second);
    }
    // Every text differs, so as many distinct bodies as records means that none was posted twice
    // in place of another.
    EXPECT_EQ(bodies.size(), recs.size());
    for (const auto& [name, blocks] : files) EXPECT_LE(blocks.size(), 10u) << name;
    std::string log = tree.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), poster_count * messages);
    // " Sent\r\n" is seven characters long, so each line is compared from six before its newline.
    // Two lines mixed together would break this pattern.
    for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
        EXPECT_EQ(log.substr(log.find('\n', at) - 6, 7), " Sent\r\n");
}

// The poster of the killed-poster test runs MAIN in a child of this process. Its
// second open of the message's text file (the first is the whole-file check's) comes
// once it holds the base's lock: there it tells the parent and waits to be killed.
int told_parent = -1;
// Counted in the forked child's own copy of the memory; the parent's stays 0.
int text_opens = 0;

int open_then_wait_at_the_text(const char* path, int flags, mode_t mode) {
    if (std::string(path).ends_with("/TEXTS/HELLO.TXT") && ++text_opens == 2) {
        ssize_t told = write(told_parent, "x", 1);
        (void)told;
        // pause returns after a handled signal, so the loop keeps the child holding the lock until
        // SIGKILL ends it.
        for (;;) pause();
    }
    return dos_real_seams.open(path, flags, mode);
}

TEST(PostingConcurrency, PosterKilledWhileHoldingTheLockLeavesItFree) {
    HostTree tree;
    tree.add_base("MSGS/GENERAL", ctl_record(6));
    tree.set_options({Group{}});
    auto before = tree.snapshot();

    int tell[2];
    ASSERT_EQ(pipe(tell), 0);
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t poster = fork();
    if (poster == 0) {
        close(tell[0]);
        told_parent = tell[1];
        // Set after the fork, so the parent's own opens are not held up.
        dos_seam.open = open_then_wait_at_the_text;
        tree.main_here({"/I"});
        // Reached only when the run ends without being killed. _exit keeps the child from going on
        // with the parent's tests or running the destructor of the tree they share.
        _exit(0);
    }
    // While the parent kept this end open, a child that ended early would leave the read below
    // waiting forever instead of returning 0.
    close(tell[1]);
    char told = 0;
    ASSERT_EQ(read(tell[0], &told, 1), 1) << "the poster ended before it opened its text under the lock";
    close(tell[0]);
    EXPECT_FALSE(whole_file_free(tree.root / "MSGS/GENERAL/MESSAGE.CTL")) << "the poster holds the base";
    kill(poster, SIGKILL);
    int status = 0;
    // Waiting for the child's end makes sure that its locks are gone before the files and the lock
    // are looked at.
    ASSERT_EQ(waitpid(poster, &status, 0), poster);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(tree.snapshot(), before);

    // The lock went with the poster: the next one has it at once.
    EXPECT_TRUE(whole_file_free(tree.root / "MSGS/GENERAL/MESSAGE.CTL"));
    RunResult next = tree.run({"/I"});
    EXPECT_EQ(next.exit_code, 0) << next.out;
    auto recs = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(number_of(recs[1]), 7);
}

// A file size limit on the run stands in for the full disk. The sizes of the files made beforehand
// decide which write is the first to pass the limit.
TEST(PostingConcurrency, FullDiskLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        long limit;              // file size limit of the run
        int exit_code;
        const char* named;       // the file the error line names
        bool posted;             // text and record stay (only the log line failed)
    };
    // The control file starts at 5120 bytes and the log at 6000. Limits of 5184 and 5120 leave
    // room for half a record and for none; 6040 lets the record through (5248) but not the whole
    // log line. The new message is 41, so its text goes to 00005.MES.
    const long ctl = 40 * 128, log = 6000;
    const Case cases[] = {
        {"TextBlock", 10, 99, "C:\\MSGS\\GENERAL\\ZUMSGS\\00005.MES", false},
        {"ControlRecord", ctl + 64, 99, "C:\\MSGS\\GENERAL\\MESSAGE.CTL", false},
        {"ControlRecordAtTheLimit", ctl, 99, "C:\\MSGS\\GENERAL\\MESSAGE.CTL", false},
        {"LogLine", log + 40, 1, "C:\\ZU\\LOGS\\MEMOCAST.LOG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTree tree;
        std::string ctl;
        for (uint16_t n = 1; n <= 40; ++n) ctl += ctl_record(n);
        tree.add_base("MSGS/GENERAL", ctl);
        // The two bytes of the line end are part of the 6000 that the limit counts on.
        write_file(tree.root / "ZU/LOGS/MEMOCAST.LOG", std::string(log - 2, 'l') + "\r\n");
        tree.set_options({Group{}});
        auto before = tree.snapshot();
        ProcessOptions options = tree.options();
        options.file_size_limit = c.limit;
        RunResult r = run_program(MEMOCAST_BIN, {"/I"}, options);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(after_banner(r.out),
                  std::string("MEMOCAST: Unable to write, file left as it was => ") + c.named + " \a\n");
        auto after = tree.snapshot();
        if (c.posted) {
            EXPECT_EQ(after.at("ZU/LOGS/MEMOCAST.LOG"), before.at("ZU/LOGS/MEMOCAST.LOG"));
            EXPECT_EQ(after.at("MSGS/GENERAL/MESSAGE.CTL").size(), ctl.size() + 128);
            EXPECT_EQ(after.count("MSGS/GENERAL/ZUMSGS/00005.MES"), 1u);
        } else {
            // The snapshots must match as a whole, so a text file newly made for the failed
            // message would also show.
            EXPECT_EQ(after, before);
        }
    }
}

}  // namespace
