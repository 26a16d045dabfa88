#include <cerrno>

#include <gtest/gtest.h>

#include "common/seam_guard.h"
#include "platform/dos_error.h"
#include "platform_fixture.h"

namespace {

int open_error = 0;
int refused_open(const char*, int, mode_t) {
    errno = open_error;
    return -1;
}

// The record manager tries a refused create again but reports a missing path or a
// lack of handles at once, so each errno must give its own DOS error.
TEST(DosErrorTest, RefusedCreateGivesDosErrorOfItsCause) {
    MappedDrive drive;
    struct {
        int error;
        int dos_error;
    } cases[] = {
        {ENOENT, DOS_ERROR_PATH_NOT_FOUND},      {ENOTDIR, DOS_ERROR_PATH_NOT_FOUND},
        {EMFILE, DOS_ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, DOS_ERROR_TOO_MANY_OPEN_FILES},
        {EACCES, DOS_ERROR_ACCESS_DENIED},       {EROFS, DOS_ERROR_ACCESS_DENIED},
        {EISDIR, DOS_ERROR_ACCESS_DENIED},
    };
    SeamGuard seams;
    DOS_SEAM.open = refused_open;
    for (const auto& c : cases) {
        open_error = c.error;
        int dos_error = 0;
        EXPECT_LT(DOS_CREATE_WITH_ERROR("C:\\NEW.DAT", &dos_error), 0);
        EXPECT_EQ(dos_error, c.dos_error) << c.error;
    }
    int dos_error = 0;
    EXPECT_LT(DOS_CREATE_WITH_ERROR("D:\\NEW.DAT", &dos_error), 0);  // unmapped drive
    EXPECT_EQ(dos_error, DOS_ERROR_PATH_NOT_FOUND);
}

}  // namespace
