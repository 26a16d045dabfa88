#include "posting/host_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/error_reports.h"
#include "platform/dos_handle.h"
#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "run/run_end.h"
#include "support/futil.h"
#include "users/find_user.h"

namespace {

// Ends the run (99) with an error line naming ORIGIN when PATH is longer than PATH_WIDTH.
void REQUIRE_PATH_FITS(const std::string& path, const std::string& origin) {
    if (path.size() <= PATH_WIDTH) return;
    PRINT_ERROR_LINE(origin + " is longer than " + std::to_string(PATH_WIDTH) + " characters =>", path);
    END_RUN(99);
}

bool IS_ASCII_LETTER(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The separator that completes a directory: '/' for a path in host form.
char DIRECTORY_END(const std::string& path) { return !path.empty() && path[0] == '/' ? '/' : '\\'; }

// The value of a ZU.CNF line: everything after the key and its separator character.
std::string CNF_VALUE(const std::string& line) { return line.size() < 4 ? std::string() : line.substr(3); }

// The pieces of ZU.CNF (lines read 99 characters at a time), read once for all the
// keys a run looks for; sets PATHS.ZUCNF. Ends the run (99) when it cannot be opened.
std::vector<std::string> READ_CNF(HOST_PATHS& paths) {
    paths.ZUCNF = paths.ZUPATH + "ZU.CNF";
    DOS_TEXT_HANDLE cnf(TEXT_OPEN_READ(paths.ZUCNF));
    if (!cnf) {
        PRINT_ERRORS(1, paths.ZUCNF);
        END_RUN(99);
    }
    std::vector<std::string> pieces;
    char piece[PIECE_BUFFER];
    while (TEXT_GETS(piece, PIECE_BUFFER, cnf.get())) pieces.emplace_back(piece);
    return pieces;
}

// The first piece that begins with the two-character KEY, without its line end.
std::string LINE_WITH_KEY(const std::vector<std::string>& pieces, const std::string& key) {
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
std::string DIRECTORY_OR(const HOST_PATHS& paths, const std::vector<std::string>& cnf, const char* key,
                         const std::string& fallback) {
    const std::string value = CNF_VALUE(LINE_WITH_KEY(cnf, key));
    if (value.empty() || !(IS_ASCII_LETTER(value[0]) || value[0] == '/')) return fallback;
    std::string path = value + DIRECTORY_END(value);
    REQUIRE_PATH_FITS(path, std::string(key) + " in " + paths.ZUCNF);
    return path;
}

bool IS_WORD_END(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

void PROCESS_PATHNAME(std::string& P) {
    if (P.empty()) return;
    FARSTRUPR(P.data());
    if (P.back() == '\n') P.pop_back();
    if (P.empty() || !DOS_IS_SEPARATOR(P.back())) P += DIRECTORY_END(P);
    if (!DOS_IS_SEPARATOR(P[0]) && !(P[0] >= 'A' && P[0] <= 'Z')) DELETE(P, 1, 1);
}

std::string SCAN_CNF_FOR(HOST_PATHS& paths, const std::string& key) { return LINE_WITH_KEY(READ_CNF(paths), key); }

void DERIVE_HOST_PATHS(HOST_PATHS& paths) {
    const std::vector<std::string> cnf = READ_CNF(paths);
    paths.LANPATH = DIRECTORY_OR(paths, cnf, "LR", paths.ZUPATH);
    paths.BBSPATH = DIRECTORY_OR(paths, cnf, "BB", paths.LANPATH);
    paths.DEFAULT_LOG_PATH = CNF_VALUE(LINE_WITH_KEY(cnf, "LO"));
    PROCESS_PATHNAME(paths.DEFAULT_LOG_PATH);
    REQUIRE_PATH_FITS(paths.DEFAULT_LOG_PATH, "LO in " + paths.ZUCNF);
    paths.ZULOG = paths.DEFAULT_LOG_PATH + "MEMOCAST.LOG";
}

void TAKE_ZUPATH(HOST_PATHS& paths) {
    const char* zupath = std::getenv("ZUPATH");
    if (zupath == nullptr) {
        std::printf("MEMOCAST: Cannot find ZUPATH.  Use SET ZUPATH= command. %c \n\n", 7);
        END_RUN(99);
    }
    paths.ZUPATH = zupath;
    PROCESS_PATHNAME(paths.ZUPATH);
    REQUIRE_PATH_FITS(paths.ZUPATH, "ZUPATH");
}

void IDENTIFY_CALLER(RUN_CONTEXT& run) {
    if (run.options.GOT_SLASH_U != 1) return;
    READ_CURRENT_CALLER(run.paths, run.caller);
    if (run.options.GOT_SLASH_N != 0) return;
    FIND_USER(run, LEVEL_STEP::TEST_ONLY);
    CHECK_CALLER_LEVEL(run.options, run.lookup);
}

void READ_CURRENT_CALLER(HOST_PATHS& paths, CALLER_NAMES& names) {
    paths.ZUUSER = paths.ZUPATH + "ZUUSER.BBS";
    DOS_TEXT_HANDLE caller(TEXT_OPEN_READ(paths.ZUUSER));
    if (!caller) {
        PRINT_ERRORS(1, paths.ZUUSER);
        END_RUN(99);
    }
    std::string* const words[] = {&names.LEVEL, &names.FNAME, &names.LNAME,
                                  &names.ACCESS, &names.SPEED, &names.ANSI};
    for (std::string* w : words) w->clear();
    // Words are kept whole, also when one runs across two pieces of a long line.
    size_t next = 0;
    bool in_word = false;
    char piece[PIECE_BUFFER];
    while (next < std::size(words) && TEXT_GETS(piece, PIECE_BUFFER, caller.get())) {
        for (const char* c = piece; *c != '\0' && next < std::size(words); ++c) {
            if (!IS_WORD_END(*c)) {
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
