#include "posting/host_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/error_reports.h"
#include "host/text_limits.h"
#include "platform/ascii_case.h"
#include "platform/dos_handle.h"
#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "run/run_end.h"
#include "support/futil.h"
#include "users/find_user.h"

namespace {

// Ends the run (99) with an error line naming ORIGIN when PATH is longer than path_width.
void require_path_fits(const std::string& path, const std::string& origin) {
    if (path.size() <= path_width) return;
    refuse_line(origin + " is longer than " + std::to_string(path_width) + " characters =>", path);
}

// The separator that completes a directory: '/' for a path in host form.
char directory_end(const std::string& path) { return !path.empty() && path[0] == '/' ? '/' : '\\'; }

// The value of a ZU.CNF line: everything after the key and its separator character.
std::string cnf_value(const std::string& line) { return line.size() < 4 ? std::string() : line.substr(3); }

// The pieces of ZU.CNF (lines read 99 characters at a time), read once for all the
// keys a run looks for; sets PATHS.ZUCNF. Ends the run (99) when it cannot be opened.
std::vector<std::string> read_cnf(HostPaths& paths) {
    paths.ZUCNF = paths.ZUPATH + "ZU.CNF";
    DosTextHandle cnf(text_open_read(paths.ZUCNF, host_settings_most_bytes));
    if (!cnf) refuse_open(1, paths.ZUCNF);
    std::vector<std::string> pieces;
    char piece[piece_buffer];
    while (text_gets(piece, piece_buffer, cnf.get())) pieces.emplace_back(piece);
    return pieces;
}

// The first piece that begins with the two-character KEY, without its line end.
std::string line_with_key(const std::vector<std::string>& pieces, const std::string& key) {
    for (const std::string& piece : pieces) {
        if (std::strncmp(piece.c_str(), key.c_str(), 2) != 0) continue;
        std::string found = piece;
        if (!found.empty() && found.back() == '\n') found.pop_back();
        return found;
    }
    return std::string();
}

// A key of ZU.CNF whose value names a drive directory (or a host directory) gives
// that directory with a separator appended; any other value gives FALLBACK.
std::string directory_or(const HostPaths& paths, const std::vector<std::string>& cnf, const char* key,
                         const std::string& fallback) {
    const std::string value = cnf_value(line_with_key(cnf, key));
    if (value.empty() || !(is_ascii_letter(value[0]) || value[0] == '/')) return fallback;
    std::string path = value + directory_end(value);
    require_path_fits(path, std::string(key) + " in " + paths.ZUCNF);
    return path;
}

bool is_word_end(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void DELETE(std::string& DESTIN, int START, int SIZE) {
    if (DESTIN.empty()) return;
    const int length = static_cast<int>(DESTIN.size());
    if (START - 1 + SIZE >= length) {
        if (START - 1 < length) DESTIN.resize(static_cast<size_t>(START - 1));
    } else {
        DESTIN.erase(static_cast<size_t>(START - 1), static_cast<size_t>(SIZE));
    }
}

void PROCESS_PATHNAME(std::string& p) {
    if (p.empty()) return;
    FARSTRUPR(p.data());
    if (p.back() == '\n') p.pop_back();
    if (p.empty() || !dos_is_separator(p.back())) p += directory_end(p);
    if (!dos_is_separator(p[0]) && !is_ascii_letter(p[0])) DELETE(p, 1, 1);
}

std::string SCAN_CNF_FOR(HostPaths& paths, const std::string& key) { return line_with_key(read_cnf(paths), key); }

void derive_host_paths(HostPaths& paths) {
    const std::vector<std::string> cnf = read_cnf(paths);
    paths.LANPATH = directory_or(paths, cnf, "LR", paths.ZUPATH);
    paths.BBSPATH = directory_or(paths, cnf, "BB", paths.LANPATH);
    paths.DEFAULT_LOG_PATH = cnf_value(line_with_key(cnf, "LO"));
    PROCESS_PATHNAME(paths.DEFAULT_LOG_PATH);
    require_path_fits(paths.DEFAULT_LOG_PATH, "LO in " + paths.ZUCNF);
    paths.ZULOG = paths.DEFAULT_LOG_PATH + "MEMOCAST.LOG";
}

void take_zupath(HostPaths& paths) {
    const char* zupath = std::getenv("ZUPATH");
    if (zupath == nullptr) {
        // The host's own line, then the same setting as a Linux shell takes it.
        std::printf("MEMOCAST: Cannot find ZUPATH.  Use SET ZUPATH= command. %c \n", 7);
        std::printf("MEMOCAST: In a Linux shell: export ZUPATH='C:\\ZU' \n\n");
        end_run(99);
    }
    paths.ZUPATH = zupath;
    PROCESS_PATHNAME(paths.ZUPATH);
    require_path_fits(paths.ZUPATH, "ZUPATH");
}

void identify_caller(RunContext& run) {
    if (run.options.GOT_SLASH_U != 1) return;
    read_current_caller(run.paths, run.caller);
    if (run.options.GOT_SLASH_N != 0) return;
    FIND_USER(run, LevelStep::test_only);
    check_caller_level(run.options, run.lookup);
}

void read_current_caller(HostPaths& paths, CallerNames& names) {
    paths.ZUUSER = paths.ZUPATH + "ZUUSER.BBS";
    DosTextHandle caller(text_open_read(paths.ZUUSER, host_settings_most_bytes));
    if (!caller) refuse_open(1, paths.ZUUSER);
    std::string* const words[] = {&names.LEVEL, &names.FNAME, &names.LNAME,
                                  &names.ACCESS, &names.SPEED, &names.ANSI};
    for (std::string* w : words) w->clear();
    // Words are kept whole, also when one runs across two pieces of a long line.
    size_t next = 0;
    bool in_word = false;
    char piece[piece_buffer];
    while (next < std::size(words) && text_gets(piece, piece_buffer, caller.get())) {
        for (const char* c = piece; *c != '\0' && next < std::size(words); ++c) {
            if (!is_word_end(*c)) {
                *words[next] += *c;
                in_word = true;
            } else if (in_word) {
                in_word = false;
                ++next;
            }
        }
    }
    names.TOTNAME = names.FNAME + " " + names.LNAME;
}
