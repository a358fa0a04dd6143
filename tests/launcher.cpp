#include "launcher.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string program_path() {
    const char *p = getenv("XALTEP_PROGRAM");
    return p && *p ? p : XALTEP_DEFAULT_PROGRAM;
}

std::vector<std::string> launcher_prefix() {
    std::vector<std::string> words;
    const char *p = getenv("XALTEP_LAUNCHER");
    std::istringstream in(p ? p : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool runs_natively() {
    return launcher_prefix().empty();
}

// A Windows build prints "\r\n" for each line end in text mode.
static std::string normalise_line_ends(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

// Runs the command words in dir, feeding input; a Windows build's line ends
// are turned into "\n" in out.
static RunResult run_words(std::vector<std::string> words, const std::string &dir,
                           const std::string &input, bool windows_line_ends) {
    signal(SIGPIPE, SIG_IGN); // the child may exit before taking its input
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (chdir(dir.c_str()) == 0)
            execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    size_t written = 0;
    int to_child = in_pipe[1];
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    struct pollfd fds[3] = {
        {out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        poll(fds, 3, -1);
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd >= 0 && fds[i].revents) {
                char buf[4096];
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
            if (n <= 0 || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0)
        close(fds[2].fd);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.raw_out = result.out;
    if (windows_line_ends)
        result.out = normalise_line_ends(result.out);
    return result;
}

RunResult run_program(const std::string &dir, const std::vector<std::string> &args,
                      const std::string &input) {
    std::vector<std::string> words = launcher_prefix();
    words.push_back(program_path());
    words.insert(words.end(), args.begin(), args.end());
    return run_words(words, dir, input, !runs_natively());
}

RunResult run_native_program(const std::string &dir, const std::vector<std::string> &args,
                             const std::string &input) {
    std::vector<std::string> words{XALTEP_DEFAULT_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    return run_words(words, dir, input, false);
}
