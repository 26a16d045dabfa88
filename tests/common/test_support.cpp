/*
 * Helpers for tests that work on real files and child processes. start_program forks, wires the
 * child's standard streams to pipes and executes the program; the RunningProgram it returns
 * carries the process id and the read ends to finish_program, which drains both outputs, closes
 * them and reaps the process. Each started program needs one finish_program call, or its pipes
 * stay open and the process stays unreaped. In the child, a failed chdir, limit or execve shows
 * only as exit status 127.
 */
#include "common/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/memocast-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code passed in, a removal that fails is ignored instead of throwing a
    // filesystem error out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Stepping on by one, not by the length of the part, finds overlaps: "aa" is counted twice in
    // "aaa".
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

bool whole_file_free(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The zeroed fields matter: l_whence 0 is SEEK_SET, l_start 0 is the first byte, and
    // open-file-description locks require l_pid to be 0.
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_len = 0x7FFFFFFF;
    bool free = fcntl(fd, F_OFD_SETLK, &whole) == 0;
    close(fd);
    return free;
}

RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const ProcessOptions& options) {
    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    // Closed before the fork, so that the program's first write already finds no reader.
    if (options.output_unread) {
        close(out_pipe[0]);
        // A readable descriptor takes the place of the closed end, so the later closes and
        // finish_program work unchanged; its first read gives end of file.
        out_pipe[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child's own copy of the write end has to go, or a program reading its standard input
        // to the end would wait forever.
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        for (int fd : options.closed_streams) close(fd);
        // _exit skips the exit handlers and the unflushed stdio buffers that the child inherited
        // from the test process.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        if (options.file_size_limit >= 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        if (options.open_file_limit >= 0) {
            // Only the three streams stay, so that the limit is what the program has.
            close_range(3, ~0U, 0);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.open_file_limit);
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
        }
        std::vector<std::string> env_text;
        env_text.push_back("PATH=/usr/bin:/bin");
        for (const auto& [k, v] : options.env) env_text.push_back(k + "=" + v);
        // Pointers are taken only once env_text is complete, since its growth could move the
        // strings. The same holds for argv_text below.
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    // If this process kept the write ends of the outputs open, finish_program would never read an
    // end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!options.stdin_bytes.empty()) {
        ssize_t ignored = write(in_pipe[1], options.stdin_bytes.data(), options.stdin_bytes.size());
        (void)ignored;
    }
    close(in_pipe[1]);
    return RunningProgram{pid, out_pipe[0], err_pipe[0]};
}

RunResult finish_program(RunningProgram& running) {
    RunResult result;
    // Both outputs are read as they come, so that neither pipe fills and stops the program.
    struct pollfd fds[2] = {{running.out_fd, POLLIN, 0}, {running.err_fd, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_pipes = 2;
    char buf[4096];
    while (open_pipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up too: what is left in the pipe comes first, then
            // 0 for its end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll passes over negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    while (waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // At most one of these two applies: a program ended by signal 9 gets signal 9 and keeps
    // exit_code at -1.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const ProcessOptions& options) {
    RunningProgram running = start_program(program, args, options);
    return finish_program(running);
}
