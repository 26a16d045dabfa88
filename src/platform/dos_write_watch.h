// Whether any process has written a file open on a handle since the watcher last
// looked: an inotify watch on exactly the open file (through /proc/self/fd), whose
// queue is read without waiting. A caller that keeps what it learned from the file's
// bytes under locks it holds empties the queue after its own writes (settle) and, at
// its next use, keeps what it learned only while the queue is still empty (quiet).
//
// Only writes that pass through the system's write calls are told (write, pwrite,
// truncate; also a rename or removal of the file, a change of its attributes, and the
// close of a handle open for writing): a process that writes through a writable shared
// mapping is not until it closes its handle, and a writer on another machine of a
// network file system is not at all. A caller uses it only where
// what it keeps is a hint that costs nothing but time when it is wrong.
#pragma once

class DosWriteWatch {
public:
    DosWriteWatch() = default;
    DosWriteWatch(const DosWriteWatch&) = delete;
    DosWriteWatch& operator=(const DosWriteWatch&) = delete;
    ~DosWriteWatch() { release(); }

    // Watches the file open on HANDLE, whatever was watched before, with its queue
    // empty: false (nothing watched) when no watch can be made (a limit of the system,
    // no /proc).
    bool watch(int handle);
    // True when a file is watched and nothing has been told of it since the last
    // settle. Whatever was told is read away.
    bool quiet();
    // Reads away what has been told so far, as the watcher's own doing: false, and
    // the watch let go, when the queue cannot be read.
    bool settle();
    void release();

private:
    // Reads the queue until it is empty: the events read, -1 when it cannot be read.
    long drain();

    int queue_ = -1;
};
