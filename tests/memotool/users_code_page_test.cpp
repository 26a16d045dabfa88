// The users commands and code page 437: names typed or imported in the terminal's
// character set are stored and looked up as the host's code page 437 bytes, shown and
// exported in the terminal's set again; --raw keeps the bytes; --json gives JSON Lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "memotool/in_process.h"

namespace {

class UsersCodePage : public ::testing::Test {
protected:
    // An assertion that fails here keeps the test body from running against a pair that was not
    // made.
    void SetUp() override { ASSERT_EQ(run_in_process({"users", "create", dir.path()}).exit_code, 0); }
    // Callers leave out the word users and the directory: {"show", "X"} becomes users show DIR X.
    // The directory goes in first, while the command is still at index 0; args must not be empty.
    RunResult users(std::vector<std::string> args, const std::string& charset = "UTF-8") {
        args.insert(args.begin() + 1, dir.path());
        args.insert(args.begin(), "users");
        return run_in_process(args, charset);
    }
    // The stored name of record 1.
    std::string stored_name() const {
        std::string ctl = read_file(dir / "_USER.CTL");
        // 513 is the 512-byte header plus the record's first byte, the deleted mark; the name runs
        // from there to a NUL. With no record stored, substr throws.
        return ctl.substr(513, ctl.find('\0', 513) - 513);
    }
    TempDir dir;
};

TEST_F(UsersCodePage, ATypedNameIsStoredAndFoundInCodePage437) {
    RunResult added = users({"add", "jürgen müller", "--level", "A"});
    EXPECT_EQ(added.out, "added jürgen müller as record 1\n");
    EXPECT_EQ(stored_name(), "j\x81rgen m\x81ller");
    // a-z match in any case; the accented letters as stored.
    RunResult shown = users({"show", "JüRGEN MüLLER"});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_NE(shown.out.find("name:           jürgen müller\n"), std::string::npos) << shown.out;
    // Ü is 9A in code page 437 and ü is 81, and the lookup folds just a-z, so this name finds
    // nothing; JüRGEN above differs from the stored name in plain letters alone.
    EXPECT_EQ(users({"show", "JÜRGEN MÜLLER"}).err, "memotool: no record named JÜRGEN MÜLLER\n");
    EXPECT_EQ(users({"set", "jürgen müller", "--level", "B"}).out, "changed jürgen müller (record 1)\n");
    EXPECT_EQ(users({"delete", "jürgen müller"}).out, "deleted jürgen müller (record 1)\n");
    EXPECT_EQ(users({"undelete", "jürgen müller"}).out, "restored jürgen müller (record 1)\n");
    // A terminal in ASCII shows the stored byte as an escape.
    EXPECT_NE(users({"list", "--long"}, "ANSI_X3.4-1968").out.find("name:           j\\x81rgen m\\x81ller\n"),
              std::string::npos);
}

TEST_F(UsersCodePage, ACharacterThatCodePage437LacksIsRefused) {
    const std::string refused = "memotool: code page 437, the host's character set, has no € (U+20AC)\n";
    for (const std::string command : {"add", "show", "delete", "undelete"}) {
        RunResult r = users({command, "Euro €"});
        EXPECT_EQ(r.exit_code, 2) << command;
        EXPECT_EQ(r.err.substr(0, refused.size()), refused) << command;
    }
    RunResult set = users({"set", "Euro €", "--level", "A"});
    EXPECT_EQ(set.exit_code, 2);
    EXPECT_EQ(set.err.substr(0, refused.size()), refused);
    // The size of the header alone: the refused add stored nothing.
    EXPECT_EQ(read_file(dir / "_USER.CTL").size(), 512u);
}

TEST_F(UsersCodePage, RawKeepsTheBytesBothWays) {
    EXPECT_EQ(users({"add", "jürgen", "--raw"}).out, "added j\\xc3\\xbcrgen as record 1\n");
    // This source is UTF-8, so the literal holds the bytes C3 BC for ü, and equality means that
    // they were stored unconverted.
    EXPECT_EQ(stored_name(), "jürgen");
    EXPECT_NE(users({"show", "jürgen", "--raw"}).out.find("name:           j\\xc3\\xbcrgen\n"), std::string::npos);
    EXPECT_EQ(users({"show", "jürgen"}).exit_code, 1) << "typed jürgen is j\\x81rgen in code page 437";
    std::string exported = users({"export", "--raw"}).out;
    EXPECT_EQ(exported.substr(exported.find('\n') + 1), "jürgen,,0,0,0,0,0,no,no\n");
}

TEST_F(UsersCodePage, ImportConvertsAndExportConvertsBack) {
    write_file(dir / "users.csv", "name,level\njürgen müller,A\nEuro €,B\nÅsa,C\n");
    RunResult imported = users({"import", dir / "users.csv"});
    EXPECT_EQ(imported.exit_code, 1);
    EXPECT_EQ(imported.err, "memotool: line 3: code page 437, the host's character set, has no € (U+20AC)\n");
    EXPECT_EQ(stored_name(), "j\x81rgen m\x81ller");
    const std::string header = "name,level,caller-no,upload-k,upload-files,download-k,download-files,banned,deleted\n";
    EXPECT_EQ(users({"export"}).out, header + "jürgen müller,A,0,0,0,0,0,no,no\nÅsa,C,0,0,0,0,0,no,no\n");
    // A terminal set without the letters: the stored bytes, and why.
    RunResult ascii = users({"export"}, "ANSI_X3.4-1968");
    // The export still writes both rows, in their stored bytes, and exit code 1 tells that they
    // were not converted.
    EXPECT_EQ(ascii.exit_code, 1);
    EXPECT_EQ(ascii.out, header + "j\x81rgen m\x81ller,A,0,0,0,0,0,no,no\n\x8fsa,C,0,0,0,0,0,no,no\n");
    // rfind with position 0 matches at the start or not at all, so this checks a prefix: the whole
    // first warning and the beginning of the second.
    EXPECT_EQ(ascii.err.rfind("memotool: record 1: ANSI_X3.4-1968 has no form of the name j\\x81rgen m\\x81ller: "
                              "its bytes are written as stored (--raw writes every name so)\n"
                              "memotool: record 2: ",
                              0),
              0u)
        << ascii.err;
}

TEST_F(UsersCodePage, JsonGivesOneObjectARecord) {
    users({"add", "jürgen müller", "--level", "A", "--caller-no", "7", "--upload-k", "1", "--upload-files", "2",
           "--download-k", "3", "--download-files", "4", "--banned"});
    users({"add", "Sam \"Q\"", "--deleted"});
    // The hash is read from the record, low byte first, at offsets 188 and 189; the casts keep a
    // byte from 80 hex up from turning negative. Bytes a2 71 would give 162 + 256 * 113 = 29090.
    const std::string hash = std::to_string(static_cast<unsigned char>(read_file(dir / "_USER.CTL")[512 + 188]) +
                                            256 * static_cast<unsigned char>(read_file(dir / "_USER.CTL")[512 + 189]));
    const std::string jurgen =
        "{\"record\":1,\"name\":\"jürgen müller\",\"level\":\"A\",\"caller-no\":7,\"hash\":" + hash +
        ",\"upload-k\":1,\"upload-files\":2,\"download-k\":3,\"download-files\":4,\"deleted\":false,"
        "\"banned\":true}\n";
    EXPECT_EQ(users({"show", "JüRGEN MüLLER", "--json"}).out, jurgen);
    RunResult listed = users({"list", "--json"});
    EXPECT_EQ(listed.out.substr(0, jurgen.size()), jurgen);
    EXPECT_EQ(listed.out.substr(jurgen.size()).rfind("{\"record\":2,\"name\":\"Sam \\\"Q\\\"\",\"level\":\"\",", 0), 0u)
        << listed.out;
    EXPECT_NE(listed.out.find("\"deleted\":true,\"banned\":false}\n"), std::string::npos);
    // The plural stands in the plain listing's closing count, which would not be a JSON object;
    // the keys hold the singular.
    EXPECT_EQ(listed.out.find("records"), std::string::npos);
    // find and export write the same objects; check one of its own.
    EXPECT_EQ(users({"find", hash, "7", "--json"}).out, jurgen);
    EXPECT_EQ(users({"export", "--json"}).out, listed.out);
    EXPECT_EQ(users({"check", "--json"}).out,
              "{\"pair\":\"" + dir.path() + "/_USER\",\"sound\":true,\"records\":2,\"live\":1,\"deleted\":1,"
              "\"slots\":503,\"problems\":[]}\n");
    // Header and two records make 1536 bytes; one more leaves a part of a record.
    write_file(dir / "_USER.CTL", read_file(dir / "_USER.CTL") + "x");
    RunResult damaged = users({"check", "--json"});
    EXPECT_EQ(damaged.exit_code, 1);
    EXPECT_NE(damaged.out.find("\"sound\":false,"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("\"problems\":[\"partial record: the data file is 1537 bytes"), std::string::npos);
}

}  // namespace
