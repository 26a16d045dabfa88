// Runs of both programs started with a standard stream closed, or with standard
// output a pipe that nobody reads: no host file takes a printed line, and the exit
// code still tells what the run did.
#include "posting/host_fixture.h"

namespace {

// The numbers in closed are POSIX descriptors: 0 input, 1 output, 2 error. An open takes the
// lowest free number, so in a program started without descriptor 1 a host file could get that
// number and receive what is printed.
struct StreamCase {
    const char* name;
    std::vector<int> closed;
    bool output_unread;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreamCase; without it a failure would show the case as raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase stream_cases[] = {
    {"InputClosed", {0}, false},
    {"OutputClosed", {1}, false},
    {"ErrorClosed", {2}, false},
    {"AllClosed", {0, 1, 2}, false},
    {"OutputUnread", {}, true},
};

class StandardStreams : public ::testing::TestWithParam<StreamCase> {
protected:
    ProcessOptions streams_of_case() const {
        ProcessOptions o = tree.options();
        o.closed_streams = GetParam().closed;
        o.output_unread = GetParam().output_unread;
        return o;
    }
    // Every file that a run changed, added or removed.
    std::vector<std::string> changed_since(const std::map<std::string, std::string>& before) const {
        std::vector<std::string> changed;
        std::map<std::string, std::string> after = tree.snapshot();
        for (const auto& [name, bytes] : after)
            if (!before.count(name) || before.at(name) != bytes) changed.push_back(name);
        // Removed names go after the changed and added ones, so the result is sure to be in name
        // order only when nothing was removed.
        for (const auto& [name, bytes] : before)
            if (!after.count(name)) changed.push_back(name);
        return changed;
    }
    HostTree tree;
};

TEST_P(StandardStreams, PostingChangesOnlyTheBaseAndTheLog) {
    tree.set_options({Group{}, Group{}});
    const auto before = tree.snapshot();
    RunResult r = run_program(MEMOCAST_BIN, {"/I"}, streams_of_case());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).size(), 2u);
    // Listed in name order, as the snapshot's map yields them, because the comparison below counts
    // order too.
    const std::vector<std::string> posted = {"MSGS/GENERAL/MESSAGE.CTL", "MSGS/GENERAL/ZUMSGS/00001.MES",
                                             "ZU/LOGS/MEMOCAST.LOG"};
    EXPECT_EQ(changed_since(before), posted);
}

TEST_P(StandardStreams, LevelRefusalKeepsItsCode) {
    tree.set_caller("9 SAM SAMPLE X 2400 ANSI");
    tree.set_options({Group{}});
    const auto before = tree.snapshot();
    // SAM SAMPLE has level F in the fixture's user file, so asking for G is refused with 3.
    RunResult r = run_program(MEMOCAST_BIN, {"/U", "/aG"}, streams_of_case());
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    // Writing to a pipe with no reader raises SIGPIPE, which by default ends the process before it
    // can return its code.
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(changed_since(before).empty());
}

TEST_P(StandardStreams, MemotoolCommandsLeaveTheUserFile) {
    const auto before = tree.snapshot();
    const std::string lan = tree.root / "ZU/LAN";
    // The first list is spelled out as a vector because it fixes the element type that the bare
    // lists after it take.
    for (std::vector<std::string> args : {std::vector<std::string>{"users", "list", lan},
                                          {"users", "check", lan},
                                          {"users", "show", lan, "NO SUCH ONE"}}) {
        RunResult r = run_program(MEMOTOOL_BIN, args, streams_of_case());
        EXPECT_EQ(r.exit_code, args[1] == "show" ? 1 : 0) << args[1] << r.err;
        EXPECT_EQ(r.signal, 0) << args[1];
    }
    EXPECT_TRUE(changed_since(before).empty());
}

// The names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, StandardStreams, ::testing::ValuesIn(stream_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
