#include "posting/area_check.h"

#include <cstring>

#include "host/error_reports.h"
#include "platform/dos_handle.h"
#include "run/run_end.h"
#include "support/futil.h"

namespace {

DOS_TEXT_HANDLE OPEN_AREA_DIRECTORY(const HOST_PATHS& paths) {
    std::string ZUMDIR;
    for (const std::string* dir : {&paths.BBSPATH, &paths.LANPATH, &paths.ZUPATH}) {
        ZUMDIR = *dir + "ZUMDIR.BBS";
        if (DOS_TEXT_HANDLE file{TEXT_OPEN_READ(ZUMDIR)}) return file;
    }
    PRINT_ERRORS(1, ZUMDIR);
    END_RUN(99);
}

// The area type a marker character gives, or -1 when it marks nothing.
int MARKED_TYPE(char marker) {
    switch (marker) {
        case '^': return AREA_PUBLIC_ONLY;
        case '~': return AREA_NETWORK;
        case '<': return AREA_READ_ONLY;
        case '$': return AREA_PRIVATE_ONLY;
        default: return -1;
    }
}

}  // namespace

int CHECK_MSG_AREA_TYPE(const RUN_CONTEXT& run) {
    DOS_TEXT_HANDLE file = OPEN_AREA_DIRECTORY(run.paths);
    char piece[PIECE_BUFFER];
    while (TEXT_GETS(piece, PIECE_BUFFER, file.get())) {
        FARSTRUPR(piece);
        const char* found = std::strstr(piece, run.message.CTL_MSG_BASE.c_str());
        if (!found || found == piece) continue;
        int type = MARKED_TYPE(found[-1]);
        if (type >= 0) return type;
    }
    return AREA_NETWORK;
}
