// The texts a sysop pastes into a shell: the demo's hints, the README's examples run
// against a demo host, the quoting of the manual pages' examples, and memotool's bash
// completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace {

const std::string BUILD_DIR = MEMOCAST_BUILD_DIR;
const std::string SOURCE_DIR = MEMOCAST_SOURCE_DIR;

std::string quoted(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// SCRIPT under /bin/sh in CWD, with the built programs first on PATH and its standard
// error joined to its output.
RunResult shell(const std::string& script, const std::string& cwd,
                std::map<std::string, std::string> env = {}) {
    RunOptions options;
    options.cwd = cwd;
    options.env = std::move(env);
    options.env["LC_ALL"] = "C.UTF-8";
    return run_program("/bin/sh",
                       {"-c", "export PATH=" + quoted(BUILD_DIR) + ":\"$PATH\"\n{\n" + script +
                                  "\n} 2>&1"},
                       options);
}



// A backslash outside single quotes is taken by the shell (or, unquoted, by a DOS path
// typed as printed): every one in a command must stand inside '...'.
bool BACKSLASHES_QUOTED(const std::string& command) {
    bool in_quotes = false;
    for (char c : command) {
        if (c == '\'') in_quotes = !in_quotes;
        if (c == '#' && !in_quotes) return true;  // the comment is not the shell's
        if (c == '\\' && !in_quotes) return false;
    }
    return true;
}

// The example lines of a manual page's EXAMPLES section: their filled-in text between
// .nf and .fi, with the escapes for a backslash, a quote and a dash read as what they
// print; a DOS batch file's lines are left out, as they are not the shell's.
std::vector<std::string> MANUAL_PAGE_EXAMPLES(const std::string& page) {
    std::vector<std::string> lines;
    bool examples = false, literal = false;
    for (std::string line : lines_of(read_file(SOURCE_DIR + "/man/" + page))) {
        if (line.rfind(".SH", 0) == 0) examples = line == ".SH EXAMPLES";
        if (line == ".nf" || line == ".fi") literal = line == ".nf";
        if (!examples || !literal || line[0] == '.') continue;
        if (line.rfind("MEMOCAST ", 0) == 0 || line.rfind("IF ", 0) == 0) continue;
        line = std::regex_replace(line, std::regex("\\\\\\(aq"), "'");
        line = std::regex_replace(line, std::regex("\\\\-"), "-");
        line = std::regex_replace(line, std::regex("\\\\e"), "\\");
        lines.push_back(line);
    }
    return lines;
}

struct EXAMPLE {
    int line;             // where it begins in the README
    std::string command;  // its lines joined, continuation lines included
    int status;           // 0, or what its "# exit N" comment says
};

// The commands of the README's blocks fenced as ```sh demo: the ones that run as they
// stand in the demo host. A line that ends in | or \ goes on in the next one.
std::vector<EXAMPLE> DEMO_EXAMPLES(const std::string& readme) {
    static const std::regex exit_comment("#.*\\bexit ([0-9]+)");
    std::vector<EXAMPLE> examples;
    bool in_block = false, going_on = false;
    int number = 0;
    for (const std::string& line : lines_of(readme)) {
        ++number;
        if (!in_block) {
            in_block = line == "```sh demo";
            continue;
        }
        if (line == "```") {
            in_block = false;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (going_on) {
            examples.back().command += "\n" + line;
        } else {
            examples.push_back({number, line, 0});
        }
        std::smatch status;
        if (std::regex_search(line, status, exit_comment))
            examples.back().status = std::stoi(status[1]);
        going_on = line.back() == '|' || line.back() == '\\';
    }
    return examples;
}

std::map<std::string, std::string> DEMO_ENV(const std::string& host) {
    return {{"MEMOCAST_DRIVE_C", host}, {"ZUPATH", "C:\\ZU"}};
}

// Also where the clone's path holds a space and a quote, which the hints quote.
TEST(DemoHint, BothCommandsItPrintsWorkAsPasted) {
    TempDir scratch;
    const std::string clone = scratch / "sysop's clone";
    make_dirs(clone);
    // A clone's root: build/ beside the demo host, as make builds it.
    ASSERT_EQ(shell("ln -s " + quoted(BUILD_DIR) + " build", clone).exit_code, 0);
    RunResult demo = shell("memotool demo host", clone);
    ASSERT_EQ(demo.exit_code, 0) << demo.out;
    std::vector<std::string> commands;
    for (const std::string& line : lines_of(demo.out))
        if (line.rfind("  MEMOCAST_DRIVE_C=", 0) == 0) commands.push_back(line);
    ASSERT_EQ(commands.size(), 2u) << demo.out;
    EXPECT_NE(commands[0].find(" build/memocast /I"), std::string::npos) << commands[0];

    // The first from the clone's root without the programs on PATH, the second from
    // anywhere once they are on it.
    RunOptions bare;
    bare.cwd = clone;
    EXPECT_EQ(run_program("/bin/sh", {"-c", commands[0]}, bare).exit_code, 0);
    EXPECT_EQ(shell(commands[1], "/").exit_code, 0);
    RunResult list = shell("memotool base list 'C:\\ZU\\MSGS\\GENERAL'", "/",
                           DEMO_ENV(clone + "/host"));
    EXPECT_EQ(count_of(list.out, " SYSOP  SAM SAMPLE "), 2u) << list.out;
}

TEST(DemoHint, MakeDemosCommandLinesWorkAsPasted) {
    TempDir root;
    const std::string demo = root / "the sysop's demo";
    RunResult run = shell("sh " + quoted(SOURCE_DIR + "/tools/demo.sh") + " " +
                              quoted(BUILD_DIR) + " " + quoted(demo),
                          root.path());
    ASSERT_EQ(run.exit_code, 0) << run.out;
    int pasted = 0;
    for (const std::string& line : lines_of(run.out)) {
        if (line.rfind("$ ", 0) != 0) continue;
        RunOptions bare;  // no programs on PATH, a directory of its own
        bare.cwd = root.path();
        RunResult again = run_program("/bin/sh", {"-c", line.substr(2)}, bare);
        EXPECT_EQ(again.exit_code, 0) << line << "\n" << again.out;
        ++pasted;
    }
    EXPECT_EQ(pasted, 5);
}

TEST(Readme, EveryDemoExampleRunsWithItsDocumentedStatus) {
    const std::vector<EXAMPLE> examples = DEMO_EXAMPLES(read_file(SOURCE_DIR + "/README.md"));
    ASSERT_GE(examples.size(), 10u);
    TempDir root;
    const std::string host = root.path();
    ASSERT_EQ(shell("memotool demo " + quoted(host), "/").exit_code, 0);
    // In order, in the host, as the README's "cd demo" says: each may build on the last.
    for (const EXAMPLE& example : examples) {
        RunResult run = shell(example.command, host, DEMO_ENV(host));
        EXPECT_EQ(run.exit_code, example.status)
            << "README.md:" << example.line << ": " << example.command << "\n" << run.out;
    }
}

TEST(Readme, ShellExamplesAndManualPageExamplesKeepTheirBackslashes) {
    for (const EXAMPLE& example : DEMO_EXAMPLES(read_file(SOURCE_DIR + "/README.md")))
        EXPECT_TRUE(BACKSLASHES_QUOTED(example.command)) << "README.md:" << example.line;
    for (const char* page : {"memocast.1", "memotool.1"})
        for (const std::string& line : MANUAL_PAGE_EXAMPLES(page))
            EXPECT_TRUE(BACKSLASHES_QUOTED(line)) << page << ": " << line;
}

// Typed into one shell in a new home, in order, as the page shows them: the first makes
// the demo host that the others work in.
TEST(ManualPage, MemotoolsExamplesRunInOrderFromANewHome) {
    TempDir home;
    std::string script;
    int examples = 0;
    for (const std::string& line : MANUAL_PAGE_EXAMPLES("memotool.1")) {
        // Holding a lock for a DOS node to meet is not for a test run.
        if (line.find("--hold") != std::string::npos) continue;
        script += "{\n" + line + "\n} >/dev/null || { echo " + quoted("failed: " + line) + "; exit 1; }\n";
        ++examples;
    }
    ASSERT_GE(examples, 10);
    RunResult run = shell(script, home.path(), {{"HOME", home.path()}});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(file_exists(home / "bbs/users.csv"));
}

// The lines of TEXT's first block fenced as ```sh.
std::string FIRST_SH_BLOCK(const std::string& text) {
    std::string block;
    bool inside = false;
    for (const std::string& line : lines_of(text)) {
        if (inside && line == "```") break;
        if (inside) block += line + "\n";
        inside = inside || line == "```sh";
    }
    return block;
}

// The README's one line that installs every package of tools/packages.txt names each of
// them once, in the list's order.
TEST(Readme, ItsInstallLineNamesEveryPackageOfTheList) {
    std::vector<std::string> listed;
    for (const std::string& line : lines_of(read_file(SOURCE_DIR + "/tools/packages.txt"))) {
        std::smatch entry;
        if (!std::regex_match(line, entry, std::regex("[a-z-]+ +([^ ]+) +.+"))) continue;
        if (std::find(listed.begin(), listed.end(), entry[1].str()) == listed.end())
            listed.push_back(entry[1]);
    }
    ASSERT_GE(listed.size(), 10u);
    const std::string command = "    apt-get install --no-install-recommends ";
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(read_file(SOURCE_DIR + "/README.md")))
        if (line.rfind(command, 0) == 0) lines.push_back(line.substr(command.size()));
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> named;
    std::istringstream words(lines[0]);
    for (std::string word; words >> word;) named.push_back(word);
    EXPECT_EQ(named, listed);
}

// The README installed beside the programs: its demo, typed in a new home with the
// programs on PATH, makes the host, posts and shows the postings.
TEST(InstalledReadme, ItsDemoRunsFromANewHome) {
    const std::string block = FIRST_SH_BLOCK(read_file(SOURCE_DIR + "/docs/README.installed.md"));
    ASSERT_NE(block.find("memocast /I"), std::string::npos) << block;
    TempDir home;
    RunResult run = shell("set -e\n" + block, "/", {{"HOME", home.path()}});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(count_of(run.out, " SYSOP  SAM SAMPLE  Welcome aboard "), 1u) << run.out;
    EXPECT_NE(run.out.find("    Dear SAM\n"), std::string::npos) << run.out;
    EXPECT_EQ(count_of(run.out, " Sent\r\n"), 3u) << run.out;
}

// What bash's completion offers for the words of a command line, the last one being
// completed.
std::string COMPLETIONS(const std::string& words, const std::string& cwd = "/") {
    RunOptions options;
    options.cwd = cwd;
    std::string script = "source " + quoted(SOURCE_DIR + "/contrib/bash-completion/memotool") +
                         "\ncompopt() { :; }\nCOMP_WORDS=(" + words +
                         ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                         "_memotool\necho \"${COMPREPLY[*]}\"";
    return run_program("/bin/bash", {"-c", script}, options).out;
}

TEST(BashCompletion, OffersFamiliesCommandsOptionsAndFileNames) {
    TempDir dir;
    write_file(dir / "users.csv", "name\n");
    struct CASE {
        const char* words;
        const char* offered;
    } cases[] = {
        {"memotool ''", "users base options demo lock --help --version --raw --json\n"},
        {"memotool us", "users\n"},
        {"memotool users ''",
         "create add show find delete undelete reorg list check import set export --help\n"},
        {"memotool base e", "export\n"},
        {"memotool --json ba", "base\n"},
        {"memotool --raw users s", "show set\n"},
        {"memotool options ''", "check preview --help\n"},
        {"memotool users set DIR NAME --b", "--banned\n"},
        {"memotool users add DIR NAME --d", "--download-k --download-files --deleted\n"},
        {"memotool options check OPT --", "--caller --access --swap --no-lookup --keep-placeholders "
                                          "--help --version --raw --json\n"},
        {"memotool lock --t", "--test\n"},
        {"memotool users import DIR us", "users.csv\n"},
        {"memotool users show DIR NAME --file us", "users.csv\n"},
        {"memotool users add DIR NAME --level ''", "\n"},
    };
    for (const CASE& c : cases) EXPECT_EQ(COMPLETIONS(c.words, dir.path()), c.offered) << c.words;
}

}  // namespace
