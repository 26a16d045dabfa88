// Shared test fixtures: temporary host trees, file images, and running the built
// programs as a user would.
#pragma once

#include <map>
#include <string>
#include <vector>

// A fresh directory under the temporary directory, removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // PATH joined with a relative name.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // empty when missing
bool file_exists(const std::string& path);
void make_dirs(const std::string& path);

// The lines of TEXT without their line ends (a last one without its end counts).
std::vector<std::string> lines_of(const std::string& text);
// How often PART stands in TEXT, overlapping occurrences counted.
size_t count_of(const std::string& text, const std::string& part);

// The number of file descriptors this process has open.
int open_descriptors();
// True when a handle of its own gets the whole-file lock on PATH, so no other handle
// (of this process too, as the locks are open-file-description locks) holds any of
// it; false for a file that cannot be opened.
bool whole_file_free(const std::string& path);

struct RunResult {
    int exit_code = -1;   // -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, if any
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

struct ProcessOptions {
    std::string cwd;                              // empty: the current directory
    std::map<std::string, std::string> env;       // the whole environment (PATH is added)
    std::string stdin_bytes;
    long file_size_limit = -1;                    // bytes (RLIMIT_FSIZE); -1 none
    long open_file_limit = -1;                    // descriptors (RLIMIT_NOFILE), only 0-2 left open; -1 none
    std::vector<int> closed_streams;              // of 0, 1, 2: closed when the program starts
    bool output_unread = false;                   // standard output a pipe that nobody reads
};

// Runs PROGRAM with ARGS (not including argv[0]) and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const ProcessOptions& options);

// The same in two halves, for programs that run side by side: start_program returns
// once the program runs, finish_program collects its output and exit.
struct RunningProgram {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};
RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const ProcessOptions& options);
RunResult finish_program(RunningProgram& running);
