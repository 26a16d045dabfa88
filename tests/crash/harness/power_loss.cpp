#include "crash/harness/power_loss.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "common/seam_guard.h"
#include "crash/harness/kill_at_write.h"
#include "platform/dos_seams.h"

namespace {

// The child's exit status when the power went before the operation ended, and when it
// has no image of the asked number; no operation under test exits with either.
constexpr int power_gone = 124;
constexpr int no_such_image = 123;
// More writes and flushes than any operation here makes: a loop past it never ends.
constexpr int most_points = 100000;

// One write or truncation since the file's last flush.
struct Change {
    bool truncation;
    uint64_t offset;     // where the bytes went; the new length of a truncation
    std::string bytes;
};

// A regular file that the child changed: a descriptor of its own (another open file
// description, so that it shares no lock), its name, what it held at its last flush,
// and the changes since.
struct FileChanges {
    int fd;
    std::string name;
    std::string flushed;
    std::vector<Change> changes;
};

// What one file's disk image keeps of its changes: each change kept or not, the one
// of which only the first half reached the disk, or only the new length, as zeros.
struct Keep {
    std::vector<bool> kept;
    int torn = -1;
    bool zeros = false;
};

// One image: the text that names it and the files that lose something.
struct Image {
    std::string text;
    std::map<ino_t, Keep> files;
};

// The state of the child; set only in a child, which never returns to the test.
int loss_point = 0;
int loss_image = 0;
int report_fd = -1;
int points_passed = 0;
int writes_made = 0;
std::map<ino_t, FileChanges> files;
std::vector<ino_t> file_order;

std::string contents_of(int fd) {
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

// The file's name for the report: its last two path components.
std::string short_name(int fd) {
    char path[4096];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    std::string name(path, length > 0 ? static_cast<size_t>(length) : 0);
    size_t last = name.find_last_of('/');
    size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.find_last_of('/', last - 1);
    return before == std::string::npos ? name : name.substr(before + 1);
}

// The changes of the regular file behind HANDLE, noted from now on; null for anything else.
FileChanges* changes_of(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto found = files.find(st.st_ino);
    if (found != files.end()) return &found->second;
    int fd = open(("/proc/self/fd/" + std::to_string(handle)).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) _exit(power_gone + 2);
    file_order.push_back(st.st_ino);
    return &files.emplace(st.st_ino, FileChanges{fd, short_name(handle), contents_of(fd), {}}).first->second;
}

void apply(std::string& image, const Change& c, size_t length) {
    if (c.truncation) {
        image.resize(c.offset);
        return;
    }
    if (image.size() < c.offset + length) image.resize(c.offset + length);
    image.replace(c.offset, length, c.bytes, 0, length);
}

// The image of F that KEEP describes.
std::string image_of(const FileChanges& f, const Keep& keep) {
    std::string image = f.flushed;
    if (keep.zeros) {
        struct stat st;
        if (fstat(f.fd, &st) == 0 && static_cast<size_t>(st.st_size) > image.size()) image.resize(static_cast<size_t>(st.st_size), '\0');
        return image;
    }
    for (size_t i = 0; i < f.changes.size(); ++i) {
        if (keep.kept[i]) apply(image, f.changes[i], f.changes[i].bytes.size());
        if (static_cast<int>(i) == keep.torn) apply(image, f.changes[i], f.changes[i].bytes.size() / 2);
    }
    return image;
}

// The changes of a file that stand for all of them: every one of a few, else the
// first two, the middle one and the last two.
std::vector<size_t> chosen(size_t count) {
    if (count <= 8) {
        std::vector<size_t> all(count);
        for (size_t i = 0; i < count; ++i) all[i] = i;
        return all;
    }
    return {0, 1, count / 2, count - 2, count - 1};
}

Keep keep_first(size_t count, size_t first) {
    Keep keep;
    keep.kept.assign(count, false);
    std::fill(keep.kept.begin(), keep.kept.begin() + static_cast<long>(first), true);
    return keep;
}

// The ways one file F, of COUNT changes, may lose some of them.
void add_file_images(ino_t ino, const FileChanges& f, bool alone, std::vector<Image>& images) {
    const size_t count = f.changes.size();
    const std::string of = " of " + std::to_string(count);
    auto add = [&](const std::string& what, const Keep& keep) { images.push_back({f.name + ": " + what, {{ino, keep}}}); };
    if (!alone) add("every change lost", keep_first(count, 0));
    for (size_t i : chosen(count)) {
        if (i > 0) add("the first " + std::to_string(i) + of + " kept", keep_first(count, i));
        if (!f.changes[i].truncation) {
            Keep torn = keep_first(count, i);
            torn.torn = static_cast<int>(i);
            add("the first " + std::to_string(i) + of + " kept and half of the next", torn);
        }
        if (count > 1 && i + 1 < count) {
            Keep all_but = keep_first(count, count);
            all_but.kept[i] = false;
            add("change " + std::to_string(i + 1) + of + " lost", all_but);
        }
    }
    Keep zeros;
    zeros.zeros = true;
    if (image_of(f, zeros).size() > f.flushed.size()) add("its new length kept, as zeros", zeros);
}

// Every image the power loss may leave now, the one that keeps everything first.
std::vector<Image> images_now() {
    std::vector<Image> images = {{"every change kept", {}}};
    std::vector<ino_t> changed;
    for (ino_t ino : file_order)
        if (!files.at(ino).changes.empty()) changed.push_back(ino);
    if (changed.empty()) return images;
    Image all{"every change since each file's last flush lost", {}};
    for (ino_t ino : changed) all.files[ino] = keep_first(files.at(ino).changes.size(), 0);
    images.push_back(all);
    for (ino_t ino : changed) add_file_images(ino, files.at(ino), changed.size() == 1, images);
    return images;
}

// Puts the image asked for on the files, tells which it was (after the writes made and
// where the power went, one a line), and ends the child.
[[noreturn]] void lose_power(int code, const std::string& where) {
    std::vector<Image> images = images_now();
    if (loss_image >= static_cast<int>(images.size())) _exit(no_such_image);
    const Image& image = images[static_cast<size_t>(loss_image)];
    const std::string report = std::to_string(writes_made) + "\n" + where + "\n" + image.text;
    for (const auto& [ino, keep] : image.files) {
        const FileChanges& f = files.at(ino);
        const std::string bytes = image_of(f, keep);
        if (ftruncate(f.fd, static_cast<off_t>(bytes.size())) != 0 ||
            pwrite(f.fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            _exit(power_gone + 3);
        }
    }
    if (write(report_fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(power_gone + 4);
    _exit(code);
}

void note(int handle, const Change& change) {
    if (FileChanges* f = changes_of(handle)) f->changes.push_back(change);
}

uint64_t position_of(int handle) {
    struct stat st;
    if ((fcntl(handle, F_GETFL) & O_APPEND) != 0 && fstat(handle, &st) == 0) return static_cast<uint64_t>(st.st_size);
    return static_cast<uint64_t>(lseek(handle, 0, SEEK_CUR));
}

// Every write and every flush of a regular file is a point where the power may go.
void pass_write_point() {
    if (++points_passed == loss_point) lose_power(power_gone, "before write " + std::to_string(writes_made + 1));
    ++writes_made;
}

long noting_write(int handle, const void* bytes, unsigned count) {
    pass_write_point();
    changes_of(handle);   // the file as it was before this write
    const uint64_t at = position_of(handle);
    long written = dos_raw_write(handle, bytes, count);
    if (written > 0) note(handle, {false, at, std::string(static_cast<const char*>(bytes), static_cast<size_t>(written))});
    return written;
}

long noting_write_at(int handle, int64_t offset, const void* bytes, unsigned count) {
    pass_write_point();
    changes_of(handle);
    long written = dos_raw_write_at(handle, offset, bytes, count);
    if (written > 0) {
        note(handle, {false, static_cast<uint64_t>(offset), std::string(static_cast<const char*>(bytes), static_cast<size_t>(written))});
    }
    return written;
}

int noting_truncate(int fd, off_t length) {
    pass_write_point();
    changes_of(fd);
    int result = dos_real_seams.ftruncate(fd, length);
    if (result == 0) note(fd, {true, static_cast<uint64_t>(length), ""});
    return result;
}

// A flush keeps what the file holds now; a directory's flush loses nothing here.
int noting_fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (++points_passed == loss_point) {
            lose_power(power_gone, "before the flush after write " + std::to_string(writes_made));
        }
        auto found = files.find(st.st_ino);
        if (found != files.end()) {
            found->second.flushed = contents_of(found->second.fd);
            found->second.changes.clear();
        }
    }
    return 0;
}

[[noreturn]] void run_child(int point, int image, int report, const PowerLossOperation& lost, int slot) {
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) _exit(power_gone + 1);
    lost.prepare(slot);
    loss_point = point;
    loss_image = image;
    report_fd = report;
    dos_seam.raw_write = noting_write;
    dos_seam.raw_write_at = noting_write_at;
    dos_seam.ftruncate = noting_truncate;
    dos_seam.fsync = noting_fsync;
    int code = lost.operation(slot);
    std::fflush(stdout);
    lose_power(code, "after the end");
}

// One child's end: no such image, or the image it left, the writes the operation had
// made and its exit code.
struct ChildLoss {
    bool exists = false;
    PowerLoss loss;
    int writes = 0;
    int code = -1;
};

struct Child {
    pid_t pid;
    int report;
};

Child start_child(int point, int image, const PowerLossOperation& lost, int slot) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, -1};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        run_child(point, image, pipe_ends[1], lost, slot);
    }
    close(pipe_ends[1]);
    return {pid, pipe_ends[0]};
}

ChildLoss wait_for_child(const Child& child, int point) {
    ChildLoss end;
    int status = 0;
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(child.report, buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(got));
    close(child.report);
    if (child.pid < 0 || waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status)) {
        ADD_FAILURE() << "power lost at point " << point << ": the child did not exit (status " << status << ")";
        return end;
    }
    const int code = WEXITSTATUS(status);
    if (code == no_such_image) return end;
    const size_t first = report.find('\n');
    const size_t second = first == std::string::npos ? first : report.find('\n', first + 1);
    if (second == std::string::npos) {
        ADD_FAILURE() << "power lost at point " << point << ": the child ended with " << code;
        return end;
    }
    end.exists = true;
    end.writes = std::stoi(report.substr(0, first));
    end.loss = {report.substr(first + 1, second - first - 1), report.substr(second + 1), code != power_gone};
    end.code = code;
    return end;
}

}  // namespace

std::string PowerLoss::text() const { return "power lost " + where + ": " + lost; }

int power_loss_at_every_write(const PowerLossOperation& lost) {
    // The checks run the next operations in this process; what they flush need not
    // wait for the disk.
    SeamGuard seams;
    dos_seam.fsync = [](int) { return 0; };
    dos_seam.sync_file_range = [](int, off_t, off_t, unsigned int) { return 0; };
    for (int point = 1; point <= most_points; ++point) {
        int writes = -1;
        for (int first = 0;; first += kill_slots) {
            Child children[kill_slots];
            for (int slot = 0; slot < kill_slots; ++slot) children[slot] = start_child(point, first + slot, lost, slot);
            ChildLoss ends[kill_slots];
            for (int slot = 0; slot < kill_slots; ++slot) ends[slot] = wait_for_child(children[slot], point);
            bool more = true;
            for (int slot = 0; slot < kill_slots; ++slot) {
                if (!ends[slot].exists) {
                    more = false;
                    continue;
                }
                const PowerLoss& loss = ends[slot].loss;
                SCOPED_TRACE(loss.text());
                if (loss.finished) {
                    EXPECT_EQ(ends[slot].code, lost.final_code);
                    writes = ends[slot].writes;
                }
                lost.check(slot, loss);
                if (::testing::Test::HasFailure()) return -1;
            }
            if (!more) break;
        }
        if (writes >= 0) return writes;
    }
    ADD_FAILURE() << "the operation was still writing at point " << most_points;
    return -1;
}
