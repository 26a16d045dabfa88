#include "posting/area_check.h"

#include <cstring>

#include "host/error_reports.h"
#include "platform/dos_handle.h"
#include "run/run_end.h"
#include "support/futil.h"

namespace {

DosTextHandle open_area_directory(const HostPaths& paths) {
    std::string ZUMDIR;
    for (const std::string* dir : {&paths.BBSPATH, &paths.LANPATH, &paths.ZUPATH}) {
        ZUMDIR = *dir + "ZUMDIR.BBS";
        if (DosTextHandle file{text_open_read(ZUMDIR)}) return file;
    }
    refuse_open(1, ZUMDIR);
}

// The area type a marker character gives, or -1 when it marks nothing.
int marked_type(char marker) {
    switch (marker) {
        case '^': return area_public_only;
        case '~': return area_network;
        case '<': return area_read_only;
        case '$': return area_private_only;
        default: return -1;
    }
}

// The type of the first line of ZUMDIR.BBS that marks the base, or -1 when none does.
int listed_type(const RunContext& run) {
    DosTextHandle file = open_area_directory(run.paths);
    char piece[piece_buffer];
    while (text_gets(piece, piece_buffer, file.get())) {
        FARSTRUPR(piece);
        const char* found = std::strstr(piece, run.message.CTL_MSG_BASE.c_str());
        if (!found || found == piece) continue;
        int type = marked_type(found[-1]);
        if (type >= 0) return type;
    }
    return -1;
}

}  // namespace

int CHECK_MSG_AREA_TYPE(const RunContext& run) {
    const int type = listed_type(run);
    return type >= 0 ? type : area_network;
}

bool area_is_listed(const RunContext& run) { return listed_type(run) >= 0; }
