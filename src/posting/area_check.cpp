#include "posting/area_check.h"

#include <cstring>

#include "driver/error_reports.h"
#include "driver/host_paths.h"
#include "platform/dos_console.h"
#include "platform/dos_text.h"
#include "posting/control_record_append.h"
#include "posting/message_details.h"
#include "support/futil.h"

std::string ZUMDIR;

namespace {

DOS_TEXT_FILE* OPEN_AREA_DIRECTORY() {
    for (const std::string* dir : {&BBSPATH, &LANPATH, &ZUPATH}) {
        ZUMDIR = *dir + "ZUMDIR.BBS";
        if (DOS_TEXT_FILE* file = TEXT_OPEN_READ(ZUMDIR)) return file;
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

int CHECK_MSG_AREA_TYPE() {
    DOS_TEXT_FILE* file = OPEN_AREA_DIRECTORY();
    char piece[PIECE_BUFFER];
    while (TEXT_GETS(piece, PIECE_BUFFER, file)) {
        FARSTRUPR(piece);
        const char* found = std::strstr(piece, CTL_MSG_BASE.c_str());
        if (!found || found == piece) continue;
        int type = MARKED_TYPE(found[-1]);
        if (type >= 0) {
            TEXT_CLOSE(file);
            return type;
        }
    }
    TEXT_CLOSE(file);
    return AREA_NETWORK;
}
