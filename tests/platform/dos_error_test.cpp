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
        {ENOENT, dos_error_path_not_found},      {ENOTDIR, dos_error_path_not_found},
        {EMFILE, dos_error_too_many_open_files}, {ENFILE, dos_error_too_many_open_files},
        {EACCES, dos_error_access_denied},       {EROFS, dos_error_access_denied},
        {EISDIR, dos_error_access_denied},
    };
    SeamGuard seams;
    dos_seam.open = refused_open;
    for (const auto& c : cases) {
        open_error = c.error;
        int dos_error = 0;
        EXPECT_LT(dos_create_with_error("C:\\NEW.DAT", &dos_error), 0);
        EXPECT_EQ(dos_error, c.dos_error) << c.error;
    }
    int dos_error = 0;
    EXPECT_LT(dos_create_with_error("D:\\NEW.DAT", &dos_error), 0);  // unmapped drive
    EXPECT_EQ(dos_error, dos_error_path_not_found);
}

}  // namespace
