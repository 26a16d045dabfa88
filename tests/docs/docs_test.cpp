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
#include "memotool/command_families.h"

namespace {

const std::string build_dir = MEMOCAST_BUILD_DIR;
const std::string source_dir = MEMOCAST_SOURCE_DIR;

std::string quoted(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// SCRIPT under /bin/sh in CWD, with the built programs first on PATH and its standard
// error joined to its output.
RunResult shell(const std::string& script, const std::string& cwd,
                std::map<std::string, std::string> env = {}) {
    ProcessOptions options;
    options.cwd = cwd;
    options.env = std::move(env);
    options.env["LC_ALL"] = "C.UTF-8";
    return run_program("/bin/sh",
                       {"-c", "export PATH=" + quoted(build_dir) + ":\"$PATH\"\n{\n" + script +
                                  "\n} 2>&1"},
                       options);
}



// A backslash outside single quotes is taken by the shell (or, unquoted, by a DOS path
// typed as printed): every one in a command must stand inside '...'.
bool backslashes_quoted(const std::string& command) {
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
std::vector<std::string> manual_page_examples(const std::string& page) {
    std::vector<std::string> lines;
    bool examples = false, literal = false;
    for (std::string line : lines_of(read_file(source_dir + "/man/" + page))) {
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

struct Example {
    int line;             // where it begins in the README
    std::string command;  // its lines joined, continuation lines included
    int status;           // 0, or what its "# exit N" comment says
};

// The commands of the README's blocks fenced as ```sh demo: the ones that run as they
// stand in the demo host. A line that ends in | or \ goes on in the next one.
std::vector<Example> demo_examples(const std::string& readme) {
    static const std::regex exit_comment("#.*\\bexit ([0-9]+)");
    std::vector<Example> examples;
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

std::map<std::string, std::string> demo_env(const std::string& host) {
    return {{"MEMOCAST_DRIVE_C", host}, {"ZUPATH", "C:\\ZU"}};
}

// Also where the clone's path holds a space and a quote, which the hints quote.
TEST(DemoHint, BothCommandsItPrintsWorkAsPasted) {
    TempDir scratch;
    const std::string clone = scratch / "sysop's clone";
    make_dirs(clone);
    // A clone's root: build/ beside the demo host, as make builds it.
    ASSERT_EQ(shell("ln -s " + quoted(build_dir) + " build", clone).exit_code, 0);
    RunResult demo = shell("memotool demo host", clone);
    ASSERT_EQ(demo.exit_code, 0) << demo.out;
    std::vector<std::string> commands;
    for (const std::string& line : lines_of(demo.out))
        if (line.rfind("  MEMOCAST_DRIVE_C=", 0) == 0) commands.push_back(line);
    ASSERT_EQ(commands.size(), 2u) << demo.out;
    EXPECT_NE(commands[0].find(" build/memocast /I"), std::string::npos) << commands[0];

    // The first from the clone's root without the programs on PATH, the second from
    // anywhere once they are on it.
    ProcessOptions bare;
    bare.cwd = clone;
    EXPECT_EQ(run_program("/bin/sh", {"-c", commands[0]}, bare).exit_code, 0);
    EXPECT_EQ(shell(commands[1], "/").exit_code, 0);
    RunResult list = shell("memotool base list 'C:\\ZU\\MSGS\\GENERAL'", "/",
                           demo_env(clone + "/host"));
    EXPECT_EQ(count_of(list.out, " SYSOP  SAM SAMPLE "), 2u) << list.out;
}

TEST(DemoHint, MakeDemosCommandLinesWorkAsPasted) {
    TempDir root;
    const std::string demo = root / "the sysop's demo";
    RunResult run = shell("sh " + quoted(source_dir + "/tools/demo.sh") + " " +
                              quoted(build_dir) + " " + quoted(demo),
                          root.path());
    ASSERT_EQ(run.exit_code, 0) << run.out;
    int pasted = 0;
    for (const std::string& line : lines_of(run.out)) {
        if (line.rfind("$ ", 0) != 0) continue;
        ProcessOptions bare;  // no programs on PATH, a directory of its own
        bare.cwd = root.path();
        RunResult again = run_program("/bin/sh", {"-c", line.substr(2)}, bare);
        EXPECT_EQ(again.exit_code, 0) << line << "\n" << again.out;
        ++pasted;
    }
    EXPECT_EQ(pasted, 5);
}

TEST(Readme, EveryDemoExampleRunsWithItsDocumentedStatus) {
    const std::vector<Example> examples = demo_examples(read_file(source_dir + "/README.md"));
    ASSERT_GE(examples.size(), 10u);
    TempDir root;
    const std::string host = root.path();
    ASSERT_EQ(shell("memotool demo " + quoted(host), "/").exit_code, 0);
    // In order, in the host, as the README's "cd demo" says: each may build on the last.
    for (const Example& example : examples) {
        RunResult run = shell(example.command, host, demo_env(host));
        EXPECT_EQ(run.exit_code, example.status)
            << "README.md:" << example.line << ": " << example.command << "\n" << run.out;
    }
}

TEST(Readme, ShellExamplesAndManualPageExamplesKeepTheirBackslashes) {
    for (const Example& example : demo_examples(read_file(source_dir + "/README.md")))
        EXPECT_TRUE(backslashes_quoted(example.command)) << "README.md:" << example.line;
    for (const char* page : {"memocast.1", "memotool.1"})
        for (const std::string& line : manual_page_examples(page))
            EXPECT_TRUE(backslashes_quoted(line)) << page << ": " << line;
}

// Typed into one shell in a new home, in order, as the page shows them: the first makes
// the demo host that the others work in.
TEST(ManualPage, MemotoolsExamplesRunInOrderFromANewHome) {
    TempDir home;
    std::string script;
    int examples = 0;
    for (const std::string& line : manual_page_examples("memotool.1")) {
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
std::string first_sh_block(const std::string& text) {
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
    for (const std::string& line : lines_of(read_file(source_dir + "/tools/packages.txt"))) {
        std::smatch entry;
        if (!std::regex_match(line, entry, std::regex("[a-z-]+ +([^ ]+) +.+"))) continue;
        if (std::find(listed.begin(), listed.end(), entry[1].str()) == listed.end())
            listed.push_back(entry[1]);
    }
    ASSERT_GE(listed.size(), 10u);
    const std::string command = "    apt-get install --no-install-recommends ";
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(read_file(source_dir + "/README.md")))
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
    const std::string block = first_sh_block(read_file(source_dir + "/docs/README.installed.md"));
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
std::string completions(const std::string& words, const std::string& cwd = "/") {
    ProcessOptions options;
    options.cwd = cwd;
    std::string script = "source " + quoted(source_dir + "/contrib/bash-completion/memotool") +
                         "\ncompopt() { :; }\nCOMP_WORDS=(" + words +
                         ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                         "_memotool\necho \"${COMPREPLY[*]}\"";
    return run_program("/bin/bash", {"-c", script}, options).out;
}

TEST(BashCompletion, OffersFamiliesCommandsOptionsAndFileNames) {
    TempDir dir;
    write_file(dir / "users.csv", "name\n");
    struct CompletionCase {
        const char* words;
        const char* offered;
    } cases[] = {
        {"memotool us", "users\n"},
        {"memotool base e", "export\n"},
        {"memotool --json ba", "base\n"},
        {"memotool --raw users s", "show set\n"},
        {"memotool users set DIR NAME --b", "--banned\n"},
        {"memotool users add DIR NAME --d", "--download-k --download-files --deleted\n"},
        {"memotool lock --t", "--test\n"},
        {"memotool users import DIR us", "users.csv\n"},
        {"memotool users show DIR NAME --file us", "users.csv\n"},
        {"memotool users import DIR FILE --rejects us", "users.csv\n"},
        {"memotool users add DIR NAME --level ''", "\n"},
    };
    for (const CompletionCase& c : cases) EXPECT_EQ(completions(c.words, dir.path()), c.offered) << c.words;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Fails for each of WANTED that the completion of WORDS leaves out.
void expect_offers(const std::string& words, const std::vector<std::string>& wanted) {
    const std::vector<std::string> offered = words_of(completions(words));
    for (const std::string& word : wanted)
        EXPECT_NE(std::find(offered.begin(), offered.end(), word), offered.end())
            << "'" << words << "' does not offer " << word;
}

// The completion keeps its own word lists: every family, command and long option of
// memotool's tables must stand in them, with the flags that every command takes.
TEST(BashCompletion, OffersEveryFamilyCommandAndOptionOfMemotoolsTables) {
    std::vector<std::string> families = {"--help", "--version", "--raw", "--json"};
    for (const CommandTable& table : command_tables()) {
        const std::string family(table.family);
        families.push_back(family);
        std::vector<std::string> commands = {"--help"};
        for (const CommandShape& row : table.rows) {
            if (row.name.empty()) continue;
            commands.emplace_back(row.name);
        }
        if (commands.size() > 1) expect_offers("memotool " + family + " ''", commands);
        for (const CommandShape& row : table.rows) {
            std::vector<std::string> options = words_of(std::string(row.options) + " " + std::string(table.options));
            options.insert(options.end(), {"--help", "--version", "--raw", "--json"});
            expect_offers("memotool " + family + (row.name.empty() ? "" : " " + std::string(row.name)) + " --",
                          options);
        }
    }
    expect_offers("memotool ''", families);
}

}  // namespace
