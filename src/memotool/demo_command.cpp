#include "memotool/demo_command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "host/whole_write.h"
#include "memotool/command_status.h"
#include "memotool/users_commands.h"
#include "platform/dos_file.h"
#include "platform/dos_make_directory.h"
#include "platform/dos_text.h"

namespace {

// The demo host: the directory given stands for drive C:, the host lives in C:\ZU.
// Its own files name one another by DOS paths, as a real host's do.
const char zu_cnf[] =
    "; Demo host configuration: LAN, BBS and log paths\n"
    "LR C:\\ZU\\LAN\n"
    "BB C:\\ZU\\BBS\n"
    "LO C:\\ZU\\LOGS\n";

// The caller on line: level, first and last name, access, speed, terminal.
const char zuuser_bbs[] = "F SAM SAMPLE F 28800 ANSI\n";

// One message area of each kind; the character in front of the path marks it.
const char zumdir_bbs[] =
    "  1  General discussion, public only   ^C:\\ZU\\MSGS\\GENERAL\n"
    "  2  Network mail                      ~C:\\ZU\\MSGS\\NETMAIL\n"
    "  3  Announcements, read only          <C:\\ZU\\MSGS\\NEWS\n"
    "  4  Private mail only                 $C:\\ZU\\MSGS\\PRIVATE\n";

const char* const message_bases[] = {"GENERAL", "NETMAIL", "NEWS", "PRIVATE"};

// Three messages: a public welcome, a private note (its subject's reply mark is
// removed) and a network message that carries its destination.
const char memocast_opt[] =
    "C:\\ZU\\TEXTS\\WELCOME.TXT|text file\n"
    "c:\\zu\\msgs\\general|message base, upper-cased when read\n"
    "SYSOP|from\n"
    "SAM SAMPLE|to\n"
    "Welcome aboard|subject\n"
    "PUB|privacy\n"
    "000/000|net/node, not used outside network areas\n"
    "#|end of message 1\n"
    "C:\\ZU\\TEXTS\\TOTALS.TXT|text file\n"
    "C:\\ZU\\MSGS\\PRIVATE|message base\n"
    "SYSOP|from\n"
    "JANE DOE|to\n"
    "Re: Your file totals|subject\n"
    "PRI|privacy\n"
    "000/000|net/node\n"
    "#|end of message 2\n"
    "C:\\ZU\\TEXTS\\NETNEWS.TXT|text file\n"
    "C:\\ZU\\MSGS\\NETMAIL|message base\n"
    "SYSOP|from\n"
    "JANE DOE|to\n"
    "Network news|subject\n"
    "PUB|privacy\n"
    "123/456|net/node of the destination\n"
    "#|end of message 3\n";

// The text files: every placeholder ends its line, since the rest of a line after
// one is dropped; lines that begin "In a message to " are not posted.
struct DemoText {
    const char* name;
    const char* text;
};
const DemoText demo_texts[] = {
    {"WELCOME.TXT",
     "Dear %F\n"
     "welcome to the demo board. Your totals so far:\n"
     "  files uploaded:       %RF\n"
     "  kilobytes uploaded:   %R\n"
     "  files downloaded:     %XF\n"
     "  kilobytes downloaded: %X\n"
     "In a message to all callers this line would not be posted.\n"
     "Enjoy your stay,\n"
     "SYSOP\n"},
    {"TOTALS.TXT",
     "Hello %F\n"
     "you have sent us %RF\n"
     "files and taken %XF\n"
     "so far. Thank you!\n"},
    {"NETNEWS.TXT",
     "Hello %F\n"
     "the network hub moves to node 123/456 next week.\n"},
};

// The user file's callers.
struct DemoUser {
    const char* name;
    char level;
    uint32_t caller_no;
    uint32_t upload_k;
    uint16_t upload_files;
    uint32_t download_k;
    uint16_t download_files;
};
const DemoUser users[] = {
    {"SYSOP", 'Z', 1, 5120, 40, 900, 12},
    {"SAM SAMPLE", 'F', 2, 120, 4, 2048, 31},
    {"JANE DOE", 'T', 3, 880, 17, 310, 9},
    {"MAX MUSTER", 'X', 4, 0, 0, 64, 2},
};

bool write_new_file(const std::string& path, const std::string& bytes) {
    int handle = dos_create_new(path);
    if (handle < 0) return false;
    bool whole = write_whole(handle, bytes);
    return dos_close(handle) == 0 && whole;
}

bool write_text_file(const std::string& path, const std::string& text) {
    return write_new_file(path, dos_text_image(text));
}

// Creates the pair ZU/LAN/_USER.CTL, _USER.IDX under ROOT and files the users through
// the record manager with the users commands, as a sysop would. The pair is named
// through drive C: mapped onto ROOT, so a long host path of ROOT does not matter.
bool make_user_file(const ToolRun& tool, const std::string& root) {
    if (setenv("MEMOCAST_DRIVE_C", root.c_str(), 1) != 0) return false;
    const std::string dir = "C:\\ZU\\LAN";
    if (run_users_command(tool, {"create", dir}) != done) return false;
    for (const DemoUser& user : users) {
        std::vector<std::string> add = {"add", dir, user.name, "--level", std::string(1, user.level),
                                        "--caller-no", std::to_string(user.caller_no),
                                        "--upload-k", std::to_string(user.upload_k),
                                        "--upload-files", std::to_string(user.upload_files),
                                        "--download-k", std::to_string(user.download_k),
                                        "--download-files", std::to_string(user.download_files)};
        if (run_users_command(tool, add) != done) return false;
    }
    return true;
}

// Writes the whole tree into ROOT, which exists and is empty. False at the first
// file or directory that cannot be made; WHAT then names it.
bool write_host_tree(const ToolRun& tool, const std::string& root, std::string& what) {
    const std::string zu = root + "/ZU";
    const char* const dirs[] = {"", "/LAN", "/BBS", "/LOGS", "/TEXTS", "/MSGS"};
    for (const char* dir : dirs) {
        what = zu + dir;
        if (dos_mkdir(what) != 0) return false;
    }
    for (const char* base : message_bases) {
        std::string path = zu + "/MSGS/" + base;
        what = path;
        if (dos_mkdir(path) != 0) return false;
        what = path + "/ZUMSGS";
        if (dos_mkdir(what) != 0) return false;
        what = path + "/MESSAGE.CTL";
        if (!write_new_file(what, "")) return false;
    }
    const std::pair<std::string, const char*> texts[] = {
        {zu + "/ZU.CNF", zu_cnf},
        {zu + "/ZUUSER.BBS", zuuser_bbs},
        {zu + "/MEMOCAST.OPT", memocast_opt},
        {zu + "/BBS/ZUMDIR.BBS", zumdir_bbs},
    };
    for (const auto& [path, text] : texts) {
        what = path;
        if (!write_text_file(path, text)) return false;
    }
    for (const DemoText& text : demo_texts) {
        what = zu + "/TEXTS/" + text.name;
        if (!write_text_file(what, text.text)) return false;
    }
    what = zu + "/LAN/_USER.CTL";
    return make_user_file(tool, root);
}

// TEXT as one word of a shell's command line: as it is when it holds only letters,
// digits and / . _ -, else in single quotes, so that a printed command pastes whole.
std::string shell_word(const std::string& text) {
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-';
    });
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// DIR made absolute: the drive mapping and the hint printed must still hold after a
// cd into the host, where memocast is run.
std::string absolute_dir(const std::string& dir) {
    char cwd[4096];
    if (dir[0] == '/' || getcwd(cwd, sizeof cwd) == nullptr) return dir;
    return std::string(cwd) + "/" + dir;
}

int write_demo(const ToolRun& tool, const std::vector<std::string>& words) {
    if (words.size() != 1 || words[0].empty()) return bad("usage: memotool demo DIR");
    const std::string root = absolute_dir(words[0]);
    // Its missing parents first, as mkdir -p makes them; one that cannot be made shows
    // when ROOT itself cannot.
    for (size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1))
        dos_mkdir(root.substr(0, slash));
    if (dos_mkdir(root) != 0) {
        int entries = dos_directory_entries(root);
        if (entries < 0) return fail("cannot make the directory " + root);
        if (entries > 0) return fail(root + " already holds files; give a new or empty directory");
    }
    std::string what;
    if (!write_host_tree(tool, root, what)) return fail("cannot write " + what);
    // Both forms of the command, so that the line pasted works before and after an install.
    std::printf("Demo host written to %s: drive C: is %s, the host lives in C:\\ZU.\n"
                "Post its option file, from the root of the source tree before make install:\n"
                "  MEMOCAST_DRIVE_C=%s ZUPATH='C:\\ZU' build/memocast /I\n"
                "or, once memocast is installed:\n"
                "  MEMOCAST_DRIVE_C=%s ZUPATH='C:\\ZU' memocast /I\n",
                root.c_str(), root.c_str(), shell_word(root).c_str(), shell_word(root).c_str());
    return done;
}

const CommandRow<WordsCommand> commands[] = {
    {"", "DIR", "", write_demo, ""},
};

}  // namespace

CommandTable demo_table() { return table_of("demo", commands); }

int run_demo_command(const ToolRun& tool, const std::vector<std::string>& words) {
    return commands[0].run(tool, words);
}
