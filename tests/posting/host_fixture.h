// A host tree for running build/memocast end to end: drive C: mapped onto a
// temporary directory holding C:\ZU (ZU.CNF, option file, ZUUSER.BBS), the LAN path
// C:\ZU\LAN with a user file made through the record manager, the BBS path
// C:\ZU\BBS with ZUMDIR.BBS, the log path C:\ZU\LOGS, message bases under C:\MSGS
// and text files under C:\TEXTS.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/run_step.h"
#include "common/scoped_env.h"
#include "common/test_support.h"
#include "common/user_block.h"
#include "dram/dram.h"
#include "driver/run_driver.h"
#include "support/byte_image.h"
#include "dram/user_record.h"

struct UserSpec {
    std::string name;
    char level = 'F';
    uint32_t upload_k = 0;
    uint16_t upload_files = 0;
    uint32_t download_k = 0;
    uint16_t download_files = 0;
    bool deleted = false;
};

// One group of the option file; each value is written before a bar and a comment.
struct Group {
    std::string text_file = "C:\\TEXTS\\HELLO.TXT";
    std::string base = "C:\\MSGS\\GENERAL";
    std::string from = "SYSOP";
    std::string to = "SAM SAMPLE";
    std::string about = "Welcome aboard";
    std::string sec = "PUB";
    std::string net = "000/000";
    std::string end = "#";
};

inline std::string option_text(const std::vector<Group>& groups) {
    std::string text;
    for (const Group& g : groups)
        for (const std::string* v : {&g.text_file, &g.base, &g.from, &g.to, &g.about, &g.sec, &g.net, &g.end})
            text += *v + "|comment\r\n";
    return text;
}

// A control record with only the number and the sender set.
inline std::string ctl_record(uint16_t number, const std::string& sender = "", uint8_t deleted = 0) {
    std::string rec(128, '\0');
    rec[0] = static_cast<char>(deleted);
    rec[1] = static_cast<char>(number & 0xFF);
    rec[2] = static_cast<char>(number >> 8);
    rec.replace(3, sender.size(), sender);
    return rec;
}

// Message bases that ZUMDIR.BBS marks, one of each area type, and one it does not name.
inline const char* const base_public = "C:\\MSGS\\PUBLIC";
inline const char* const base_network = "C:\\MSGS\\NETWORK";
inline const char* const base_readonly = "C:\\MSGS\\READONLY";
inline const char* const base_private = "C:\\MSGS\\PRIVATE";
inline const char* const base_general = "C:\\MSGS\\GENERAL";

class HostTree {
public:
    // A tree holding a copy of every file of MODEL, for runs that must each start
    // from the same state.
    struct CopyOf {
        const HostTree& model;
    };
    explicit HostTree(CopyOf from) {
        std::filesystem::copy(from.model.root.path(), root.path(), std::filesystem::copy_options::recursive);
    }

    HostTree() {
        for (const char* d : {"ZU/LAN", "ZU/BBS", "ZU/LOGS", "TEXTS", "RUN"}) make_dirs(root / d);
        write_file(root / "ZU/ZU.CNF", "LR C:\\ZU\\LAN\r\nBB C:\\ZU\\BBS\r\nLO C:\\ZU\\LOGS\r\n");
        write_file(root / "ZU/BBS/ZUMDIR.BBS",
                   "Areas of the host\r\n"
                   "1 ^c:\\msgs\\public Public area\r\n"
                   "2 ~C:\\MSGS\\NETWORK Net area\r\n"
                   "3 <C:\\MSGS\\READONLY News\r\n"
                   "4 $C:\\MSGS\\PRIVATE Mail\r\n");
        for (const char* b : {"PUBLIC", "NETWORK", "READONLY", "PRIVATE", "GENERAL"})
            add_base(std::string("MSGS/") + b);
        write_file(root / "TEXTS/HELLO.TXT", "Hello %F\r\nSee you.\r\n");
        EXPECT_EQ(DRAM(dram_code_create, user_block().get()), 0);
        add_users({{.name = "SAM SAMPLE", .level = 'F', .upload_k = 123456, .upload_files = 40000,
                    .download_k = 77, .download_files = 5}});
    }

    // A base directory (relative to the drive) with its ZUMSGS and a control file.
    void add_base(const std::string& dir, const std::string& ctl = "") {
        make_dirs(root / (dir + "/ZUMSGS"));
        write_file(root / (dir + "/MESSAGE.CTL"), ctl);
    }

    // Adds users to the user file in the LAN path through the record manager. The
    // fields stand at the host's offsets, written out: name 1, level 177, kilobytes
    // and files uploaded 231 and 235, downloaded 237 and 241.
    void add_users(const std::vector<UserSpec>& users) {
        DramBlock block = user_block();
        DramFcb* fcb = block.get();
        ASSERT_EQ(DRAM(dram_code_open, fcb), 0);
        for (const UserSpec& u : users) {
            uint8_t* rec = fcb->USER_REC;
            std::memset(rec, 0, user_record_size);
            std::memcpy(rec + 1, u.name.data(), u.name.size());
            put_u32(rec + 177, static_cast<uint8_t>(u.level));
            put_u32(rec + 231, u.upload_k);
            put_u16(rec + 235, u.upload_files);
            put_u32(rec + 237, u.download_k);
            put_u16(rec + 241, u.download_files);
            rec[489] = 0x5A;  // a reserved byte that a rewrite must carry through
            std::strcpy(fcb->STRING_KEY, u.name.c_str());
            ASSERT_EQ(DRAM(dram_code_add, fcb), 0) << u.name;
            if (u.deleted) {
                ASSERT_EQ(DRAM(dram_code_delete, fcb), 0) << u.name;
            }
        }
    }

    // Offset of a user's record in _USER.CTL, found through the record manager.
    long user_offset(const std::string& name) {
        DramBlock block = user_block();
        DramFcb* fcb = block.get();
        if (DRAM(dram_code_open, fcb) != 0) return -1;
        std::strcpy(fcb->STRING_KEY, name.c_str());
        if (DRAM(dram_code_read, fcb) != 0) return -1;
        return static_cast<long>(fcb->IDX_REC->HASH_PTR) * 512;
    }

    void set_caller(const std::string& words) { write_file(root / "ZU/ZUUSER.BBS", words + "\r\n"); }
    void set_options(const std::vector<Group>& groups) { write_file(root / "ZU/MEMOCAST.OPT", option_text(groups)); }

    ProcessOptions options() const {
        ProcessOptions o;
        o.cwd = root / "RUN";
        o.env = {{"ZUPATH", "C:\\ZU"}, {"MEMOCAST_DRIVE_C", root.path()}};
        o.env.insert(settings.begin(), settings.end());
        return o;
    }
    RunResult run(const std::vector<std::string>& args) const { return run_program(MEMOCAST_BIN, args, options()); }
    // The same run made in this process, so that a test can drive it through the
    // seams: the environment and the current directory of options() for its time.
    RunResult run_here(const std::vector<std::string>& args) const {
        int code = 0;
        StepResult step = run_step([&] { code = main_here(args); });
        RunResult r;
        r.exit_code = code;
        r.out = step.out;
        return r;
    }
    // MAIN called as run_here calls it, its output left where standard output goes:
    // the run's exit code, MAIN's or the one it ended the run with.
    int main_here(const std::vector<std::string>& args) const;

    std::string file(const std::string& rel) const { return read_file(root / rel); }
    std::string log() const { return file("ZU/LOGS/MEMOCAST.LOG"); }

    // Whether memocast, run with ARGS, refuses: exit code 99, OUT printed after the
    // banner, and every file of the tree as it was before the run.
    ::testing::AssertionResult refuses_unchanged(const std::vector<std::string>& args, const std::string& out) const;

    // Every file of the tree with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
            if (entry.is_regular_file())
                files[entry.path().string().substr(root.path().size() + 1)] = read_file(entry.path());
        return files;
    }

    TempDir root;
    // Host settings of the environment besides ZUPATH and the drive, for every run.
    std::map<std::string, std::string> settings;

private:
    DramBlock user_block() const { return user_file_block(root.path() + "/ZU/LAN/"); }
};

// The environment and the current directory of a tree's options() for the life of
// the object, earlier values put back after: for runs made in this process.
class TreeEnvironment {
public:
    explicit TreeEnvironment(const HostTree& tree) : options_(tree.options()) {
        for (const auto& [name, value] : options_.env)
            env_.push_back(std::make_unique<ScopedEnv>(name.c_str(), value.c_str()));
        cwd_ = std::make_unique<InDirectory>(options_.cwd);
    }

private:
    ProcessOptions options_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<InDirectory> cwd_;
};

inline int HostTree::main_here(const std::vector<std::string>& args) const {
    TreeEnvironment here(*this);
    std::vector<std::string> words = {"memocast"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    RunContext context;
    try {
        return MAIN(context, static_cast<int>(words.size()), argv.data());
    } catch (const RunEnd& end) {
        return end.code;
    }
}

// The banner the program writes before anything else when standard output is not
// a terminal: everything up to and including its closing blank line.
inline std::string after_banner(const std::string& out) {
    size_t end = out.find("Voice   : ");
    if (end == std::string::npos) return out;
    end = out.find("\n\n", end);
    return end == std::string::npos ? out : out.substr(end + 2);
}

inline ::testing::AssertionResult HostTree::refuses_unchanged(const std::vector<std::string>& args,
                                                             const std::string& out) const {
    const auto before = snapshot();
    const RunResult r = run(args);
    const auto after = snapshot();
    std::string missed;
    if (r.exit_code != 99) missed += "\nexit code " + std::to_string(r.exit_code) + ", not 99";
    if (after_banner(r.out) != out) missed += "\nprinted\n" + after_banner(r.out) + "instead of\n" + out;
    for (const auto& [name, bytes] : after)
        if (!before.contains(name) || before.at(name) != bytes) missed += "\nwritten: " + name;
    for (const auto& [name, bytes] : before)
        if (!after.contains(name)) missed += "\nremoved: " + name;
    if (missed.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run was not refused as it should be:" << missed;
}

// The 128-byte records of a control file.
inline std::vector<std::string> records_of(const std::string& ctl) {
    std::vector<std::string> records;
    for (size_t at = 0; at + 128 <= ctl.size(); at += 128) records.push_back(ctl.substr(at, 128));
    return records;
}
inline uint16_t number_of(const std::string& rec) { return get_u16(reinterpret_cast<const uint8_t*>(rec.data()) + 1); }
// A zero-terminated text field of a record.
inline std::string field_text(const std::string& rec, size_t offset, size_t width) {
    std::string f = rec.substr(offset, width);
    return f.substr(0, f.find('\0'));
}
