/*
 * Runs the program under test as a child process, with pipes on its three standard streams.
 * Command words are the launcher prefix from XALTEP_LAUNCHER, then the program, then the
 * arguments. spawn forks and execs them, pump feeds standard input and drains both outputs through
 * poll, reap waits for the child and kills it past the deadline, and take_status turns the wait
 * status into a RunResult. StartedProgram does the same in two steps: ended polls the child
 * without waiting, and finish collects output and status. The two share reaped_ and wstatus_, so
 * the child is waited for only once.
 */
#include "launcher.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

std::string program_path() {
    const char *p = getenv("XALTEP_PROGRAM");
    // An empty XALTEP_PROGRAM also falls back to the default.
    return p && *p ? p : XALTEP_DEFAULT_PROGRAM;
}

std::vector<std::string> launcher_prefix() {
    std::vector<std::string> words;
    const char *p = getenv("XALTEP_LAUNCHER");
    // The variable is split on whitespace with no quoting, so "wine64 --x" gives two words, and
    // one word cannot contain a space.
    std::istringstream in(p ? p : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool runs_natively() {
    return launcher_prefix().empty();
}

bool become_user(uid_t user, gid_t group) {
    // Groups must be set before setuid, because once the process gives up root it can no longer
    // change its groups.
    return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0;
}

ChildSetup as_user(uid_t user, gid_t group) {
    return [user, group] {
        if (!become_user(user, group))
            _exit(126);
    };
}

// A Windows build prints "\r\n" for each line end in text mode.
static std::string normalise_line_ends(std::string s) {
    // Only a CR that comes right before an LF is dropped, so "a\r\r\nb" becomes "a\r\nb".
    std::string out;
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

static std::vector<std::string> launched_words(const std::string &program,
                                               const std::vector<std::string> &args) {
    std::vector<std::string> words = launcher_prefix();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

static std::vector<std::string> program_words(const std::vector<std::string> &args) {
    return launched_words(program_path(), args);
}

static int ms_until(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The value is clamped at 0 because a negative timeout makes poll wait forever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A child process and the parent's ends of its standard streams.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

// Starts the command words in dir, setup run in the child before exec.
static Child spawn(std::vector<std::string> words, const std::string &dir,
                   const ChildSetup &setup) {
    // This is process-wide: a write to a closed pipe then fails with EPIPE instead of killing the
    // test process, and pump stops feeding input.
    signal(SIGPIPE, SIG_IGN); // the child may exit before taking its input
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    Child c;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // If a pipe cannot be made, pid stays -1, and callers check for that.
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        return c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child keeps only descriptors 0, 1 and 2. If it held in_pipe[1], its standard input
        // would never reach end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // setup runs before chdir, so after a user change dir must be reachable as that user. A
        // failed chdir or exec exits with 127.
        if (setup)
            setup();
        if (chdir(dir.c_str()) == 0)
            execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes the child's ends so that end of file on out and err arrives once every
    // process holding them has exited.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    c.in = in_pipe[1];
    c.out = out_pipe[0];
    c.err = err_pipe[0];
    return c;
}

// Feeds input to the child and collects its output until both output
// streams end or the deadline passes; false in the second case.
static bool pump(Child &c, const std::string &input, RunResult &result,
                 Clock::time_point deadline) {
    size_t written = 0;
    // With no input, standard input is closed at once so the child reads end of file. An fd of -1
    // in fds[2] is skipped by poll.
    if (input.empty() && c.in >= 0) {
        close(c.in);
        c.in = -1;
    }
    struct pollfd fds[3] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}, {c.in, POLLOUT, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int wait_ms = ms_until(deadline);
        if (wait_ms == 0 || poll(fds, 3, wait_ms) == 0)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd >= 0 && fds[i].revents) {
                char buf[4096];
                // A read of 0, which is what a hang-up yields, or a failed read closes that stream
                // and drops it from polling.
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    sinks[i]->append(buf, n);
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents) {
            ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
            if (n > 0)
                written += n;
            // A partial write advances written. A failed write, such as EPIPE after the child
            // closed its input, stops the feeding.
            if (n <= 0 || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    bool ended = fds[0].fd < 0 && fds[1].fd < 0;
    for (auto &p : fds)
        if (p.fd >= 0)
            close(p.fd);
    c.in = c.out = c.err = -1;
    return ended;
}

// Fills in how the child ended; a Windows build's line ends in out and err
// become "\n".
static void take_status(RunResult &result, int wstatus, bool windows_line_ends) {
    // A death by signal becomes 128 + the signal, so SIGKILL (9) gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    // raw_out is copied before the line ends are changed. err has no raw copy.
    result.raw_out = result.out;
    if (windows_line_ends) {
        result.out = normalise_line_ends(result.out);
        result.err = normalise_line_ends(result.err);
    }
}

// Waits for the child until the deadline; past it, kills it.
static int reap(pid_t pid, Clock::time_point deadline, bool &timed_out) {
    int wstatus = 0;
    // The child is polled every millisecond. Past the deadline it gets SIGKILL and a blocking
    // wait, so no zombie is left behind.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (ms_until(deadline) == 0) {
            timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        usleep(1000);
    }
    return wstatus;
}

static const auto RUN_LIMIT = std::chrono::minutes(2);

// Runs the command words in dir, feeding input; a Windows build's line ends
// are turned into "\n" in out.
static RunResult run_words(const std::vector<std::string> &words, const std::string &dir,
                           const std::string &input, bool windows_line_ends,
                           const ChildSetup &setup) {
    RunResult result;
    Child c = spawn(words, dir, setup);
    if (c.pid <= 0)
        return result;
    // pump and reap share one deadline, so the whole run is bounded by RUN_LIMIT.
    const auto deadline = Clock::now() + RUN_LIMIT;
    pump(c, input, result, deadline);
    take_status(result, reap(c.pid, deadline, result.timed_out), windows_line_ends);
    return result;
}

RunResult run_program(const std::string &dir, const std::vector<std::string> &args,
                      const std::string &input, const ChildSetup &setup) {
    return run_words(program_words(args), dir, input, !runs_natively(), setup);
}

RunResult run_launched(const std::string &dir, const std::string &program,
                       const std::vector<std::string> &args) {
    return run_words(launched_words(program, args), dir, "", !runs_natively(), nullptr);
}

RunResult run_native_program(const std::string &dir, const std::vector<std::string> &args,
                             const std::string &input) {
    // The native build ignores both XALTEP_PROGRAM and the launcher, and its line ends are left as
    // printed.
    std::vector<std::string> words{XALTEP_DEFAULT_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    return run_words(words, dir, input, false, nullptr);
}

StartedProgram::StartedProgram(const std::string &dir, const std::vector<std::string> &args,
                               const ChildSetup &setup)
    : windows_line_ends_(!runs_natively()) {
    Child c = spawn(program_words(args), dir, setup);
    pid_ = c.pid;
    // Standard input is closed right away, so the program sees end of file on it.
    if (c.in >= 0)
        close(c.in);
    out_ = c.out;
    err_ = c.err;
}

StartedProgram::~StartedProgram() {
    // A child that ended() or finish() has already reaped is not killed again.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
        if (fd >= 0)
            close(fd);
}

bool StartedProgram::ended() {
    // The status is stored at the moment of reaping, because a later waitpid on the same pid would
    // no longer return it.
    if (!reaped_ && pid_ > 0 && waitpid(pid_, &wstatus_, WNOHANG) == pid_)
        reaped_ = true;
    // A spawn that failed counts as ended.
    return reaped_ || pid_ <= 0;
}

RunResult StartedProgram::finish(int timeout_ms) {
    RunResult result;
    if (pid_ <= 0)
        return result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Child c;
    c.out = out_;
    c.err = err_;
    // Ownership of the output descriptors passes to pump, which closes them, so the destructor
    // does not close them again.
    out_ = err_ = -1;
    pump(c, "", result, deadline);
    // When ended() has already reaped the child, its stored status is used instead of waiting.
    if (!reaped_) {
        wstatus_ = reap(pid_, deadline, result.timed_out);
        reaped_ = true;
    }
    take_status(result, wstatus_, windows_line_ends_);
    return result;
}
