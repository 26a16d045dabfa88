// tools/install_packages.sh: what it installs, how, and when it refuses, with apt-get,
// sudo and id replaced by stand-ins that note how they were called.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/test_support.h"

namespace {

// A tree with the installer and a list of its own: pkg-a and pkg-b are there when the
// files of those names are in have/; the apt-get stand-in puts them there unless
// told to fail.
class InstallPackages : public ::testing::Test {
protected:
    void SetUp() override {
        make_dirs(scratch / "tools");
        make_dirs(scratch / "bin");
        make_dirs(scratch / "have");
        write_file(scratch / "tools/install_packages.sh",
                   read_file(MEMOCAST_SOURCE_DIR "/tools/install_packages.sh"));
        write_file(scratch / "tools/packages.txt",
                   "# a comment line\n"
                   "one    pkg-a    test -e '" + scratch / "have/pkg-a" + "'\n"
                   "one    pkg-b    test -e '" + scratch / "have/pkg-b" + "'\n"
                   "two    pkg-b    test -e '" + scratch / "have/pkg-b" + "'\n");
        stand_ins();
        for (const char* program : {"dirname", "grep", "env"})
            ASSERT_EQ(symlink((std::string("/usr/bin/") + program).c_str(),
                              (scratch / "bin/" + program).c_str()),
                      0);
    }

    void stand_ins() {
        tool("apt-get", "echo \"apt-get $*\" >>\"$CALLS\"\n"
                        "[ \"$1\" != install ] || [ -n \"$APT_FAILS\" ] || for p; do : >\"$HAVE/$p\"; done\n");
        tool("id", "echo \"$UID_IS\"\n");
        tool("sudo", "echo sudo >>\"$CALLS\"\nexec \"$@\"\n");
    }

    void tool(const std::string& name, const std::string& body) {
        write_file(scratch / "bin/" + name, "#!/bin/sh\n" + body);
        chmod((scratch / "bin/" + name).c_str(), 0755);
    }

    // The installer with GROUPS, as the user UID, with bin/ alone on PATH.
    RunResult install(const std::string& groups, const std::string& uid,
                      const std::string& apt_fails = "") {
        ProcessOptions options;
        options.env = {{"CALLS", scratch / "calls"}, {"HAVE", scratch / "have"}, {"UID_IS", uid},
                       {"APT_FAILS", apt_fails}};
        return run_program("/bin/sh", {"-c", "PATH='" + scratch / "bin" + "' exec /bin/sh '" +
                                                 scratch / "tools/install_packages.sh" +
                                                 "' --name setup " + groups},
                           options);
    }

    std::string calls() { return file_exists(scratch / "calls") ? read_file(scratch / "calls") : ""; }

    TempDir scratch;

};

TEST_F(InstallPackages, InstallsWhatIsMissingOnceWithoutRecommendedPackages) {
    write_file(scratch / "have/pkg-a", "");
    RunResult run = install("one two", "0");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("setup: installing from Debian's archive: pkg-b\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(calls(), "apt-get update -q\napt-get install -y -q --no-install-recommends pkg-b\n");

    // All there now: nothing is said and nothing run.
    RunResult again = install("one two", "0");
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out + again.err, "");
    EXPECT_EQ(calls(), "apt-get update -q\napt-get install -y -q --no-install-recommends pkg-b\n");
}

TEST_F(InstallPackages, GoesThroughSudoWhenNotRoot) {
    RunResult run = install("one", "1000");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(calls(), "sudo\napt-get update -q\nsudo\n"
                       "apt-get install -y -q --no-install-recommends pkg-a pkg-b\n");
}

// Where it cannot install it names what is missing and stops before make would fail.
TEST_F(InstallPackages, RefusesNamingThePackagesWhenItCannotInstall) {
    struct InstallCase {
        const char* what;
        const char* remove;  // the stand-in this machine lacks
        const char* uid;
        const char* apt_fails;
        int status;
        const char* said;
    } cases[] = {
        {"no sudo", "sudo", "1000", "", 1,
         "setup: cannot install pkg-a pkg-b: not root and no sudo; as root, run: "
         "apt-get install --no-install-recommends pkg-a pkg-b\n"},
        {"no apt-get", "apt-get", "0", "", 1,
         "setup: this machine has no apt-get: install these packages (Debian's names) and run "
         "again: pkg-a pkg-b\n"},
        {"installed but still missing", "", "0", "yes", 1,
         "setup: still missing after the install: pkg-a pkg-b\n"},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.remove) std::remove((scratch / "bin/" + c.remove).c_str());
        RunResult run = install("one", c.uid, c.apt_fails);
        EXPECT_EQ(run.exit_code, c.status);
        EXPECT_EQ(run.err, c.said);
        if (*c.remove) {
            EXPECT_EQ(calls(), "");  // nothing tried
        }
        std::remove((scratch / "calls").c_str());
        stand_ins();
    }
    RunResult unknown = install("three", "0");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("setup: no group three in "), std::string::npos) << unknown.err;
}

}  // namespace
