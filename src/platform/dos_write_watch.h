// Whether any process has written, renamed or removed a file open on a handle since
// the watcher last looked: an inotify watch on exactly the open file (through
// /proc/self/fd), whose queue is read without waiting. A caller that keeps what it
// learned of the file under locks it holds settles the watch after its own writes and,
// at its next use, keeps what it learned only while the watch is still quiet.
//
// Only what passes through the system's calls is told: writes (write, pwrite,
// truncate), a rename or removal of the file or a new name for it, a change of its
// attributes, and the close of a handle open for writing. A process that writes
// through a writable shared mapping is not told until it closes its handle, a writer
// on another machine of a network file system not at all, and neither is a rename of
// a directory above the file.
#pragma once

class DosWriteWatch {
public:
    DosWriteWatch() = default;
    DosWriteWatch(const DosWriteWatch&) = delete;
    DosWriteWatch& operator=(const DosWriteWatch&) = delete;
    ~DosWriteWatch() { release(); }

    // Watches the file open on HANDLE, whatever was watched before, not yet settled:
    // false (nothing watched) when no watch can be made (a limit of the system, no
    // /proc). The queue is made at the first and kept: a queue with watches in it is
    // closed only after the system has waited for every reader of its marks, which
    // takes milliseconds.
    bool watch(int handle);
    bool watching() const { return watch_ >= 0; }
    // Stops watching the file; the queue stays for the next watch.
    void unwatch();
    // True when the watch was settled (or looked at) and nothing has been told since.
    // Whatever was told is read away; the watch then answers false until it is settled
    // or looked at again.
    bool quiet();
    // Reads away what has been told so far as the watcher's own writes: true, and quiet
    // from then on, when nothing but writes was told. False when anything else was (a
    // rename, a removal, a change of attributes, a lost event), and when the queue
    // cannot be read (the watch is then let go).
    bool settle();
    // The caller has looked at the file itself after a quiet that answered false:
    // quiet answers true again until something more is told.
    void looked();
    // Closes the queue.
    void release();

private:
    // Reads the queue until it is empty: the kinds of the events of the file watched
    // now or-ed (those of a watch before it are passed over), -1 when it cannot be read.
    long drain();

    int queue_ = -1;
    int watch_ = -1;
    bool settled_ = false;
};
