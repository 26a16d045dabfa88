// The check that a name still names an open file: by the name's path until it has
// found the file twice, then by one look at the name in the directory held, which
// goes back to the path whenever it does not find the handle's file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/seam_guard.h"
#include "platform/dos_file.h"
#include "platform/dos_name_watch.h"
#include "platform/dos_path.h"
#include "platform/platform_fixture.h"

namespace {

std::vector<std::string> looks;

void count_looks() {
    looks.clear();
    dos_seam.stat = [](const char* path, struct stat* st) {
        looks.push_back("stat");
        return dos_real_seams.stat(path, st);
    };
    dos_seam.fstatat = [](int dir, const char* name, struct stat* st, int flags) {
        looks.push_back("fstatat");
        return dos_real_seams.fstatat(dir, name, st, flags);
    };
}

// Each case changes what the name refers to once the directory is held; the watch
// must then answer as a look by the path does, and its next answers with it.
TEST(DosNameWatchTest, AnswersAsTheLookByThePath) {
    struct Case {
        const char* name;
        void (*change)(const MappedDrive& drive);
        bool named;   // the handle's file still has the name
        std::vector<std::string> looks;   // after the change; none: not counted
    };
    const Case cases[] = {
        {"unchanged", [](const MappedDrive&) {}, true, {"fstatat", "fstatat", "stat"}},
        {"another file swapped in",
         [](const MappedDrive& d) {
             write_file(d.root / "NEW.IDX", "new");
             std::rename((d.root / "_USER.IDX").c_str(), (d.root / "_USER.BAK").c_str());
             std::rename((d.root / "NEW.IDX").c_str(), (d.root / "_USER.IDX").c_str());
         },
         false,
         {}},
        {"name removed", [](const MappedDrive& d) { std::remove((d.root / "_USER.IDX").c_str()); }, false, {}},
        {"the look in the directory fails",
         [](const MappedDrive&) {
             dos_seam.fstatat = [](int, const char*, struct stat*, int) {
                 looks.push_back("fstatat");
                 errno = EIO;
                 return -1;
             };
         },
         true,
         {"fstatat", "stat", "stat", "stat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeamGuard seams;
        MappedDrive drive;
        dos_forget_directories();
        write_file(drive.root / "_USER.IDX", "old");
        int handle = dos_open("C:\\_user.idx", dos_read_write);
        ASSERT_GE(handle, 0);
        DosNameWatch watch;
        count_looks();
        EXPECT_TRUE(watch.names_file(handle, "C:\\_user.idx"));
        EXPECT_TRUE(watch.names_file(handle, "C:\\_user.idx"));
        EXPECT_EQ(looks, (std::vector<std::string>{"stat", "stat"}));
        looks.clear();
        c.change(drive);
        EXPECT_EQ(watch.names_file(handle, "C:\\_user.idx"), c.named);
        EXPECT_EQ(watch.names_file(handle, "C:\\_user.idx"), c.named);
        EXPECT_EQ(dos_same_file(handle, "C:\\_user.idx"), c.named);
        if (!c.looks.empty()) {
            EXPECT_EQ(looks, c.looks);
        }
        dos_close(handle);
    }
}

}  // namespace
