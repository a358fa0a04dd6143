// Runs the program under test as a child process.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult {
    int status = -1;        // exit status, or 128 + signal number
    int signal = 0;         // the signal that ended the process, or 0
    bool timed_out = false; // killed for running past its time limit
    std::string out;        // standard output, line ends as "\n"
    std::string raw_out;    // standard output as the program printed it
    std::string err;        // standard error, line ends as "\n"
};

// The program and the command words put before it (XALTEP_PROGRAM and
// XALTEP_LAUNCHER in the environment, e.g. "wine" for the Windows build).
std::string program_path();
std::vector<std::string> launcher_prefix();
bool runs_natively();

// Runs in the child between fork and exec: resource limits, the umask,
// signal dispositions. Only async-signal-safe calls belong here.
using ChildSetup = std::function<void()>;

// Makes the calling process the user and group, with no supplementary groups;
// false when it cannot. Async-signal-safe, for a child between fork and exec.
bool become_user(uid_t user, gid_t group);
// A setup that runs the program as the user and group (exit status 126 when
// the child cannot become them).
ChildSetup as_user(uid_t user, gid_t group);

// Runs the program with args in dir, standard input fed from input. A run
// that takes longer than two minutes is killed (timed_out).
RunResult run_program(const std::string &dir, const std::vector<std::string> &args,
                      const std::string &input = "", const ChildSetup &setup = nullptr);
// Runs another program through the same launcher (a Windows helper under
// Wine), with an empty standard input.
RunResult run_launched(const std::string &dir, const std::string &program,
                       const std::vector<std::string> &args);
// Runs the native build, the one next to the tests, without the launcher: the
// other side of an interoperability check.
RunResult run_native_program(const std::string &dir, const std::vector<std::string> &args,
                             const std::string &input = "");

// The program started without waiting for it, with an empty standard input.
// If it is still running when this goes away, it is killed.
class StartedProgram {
  public:
    StartedProgram(const std::string &dir, const std::vector<std::string> &args,
                   const ChildSetup &setup = nullptr);
    ~StartedProgram();
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    pid_t pid() const { return pid_; }
    // Whether the process has ended; does not wait.
    bool ended();
    // Collects the output until the process ends, at most timeout_ms; past
    // that the process is killed (timed_out).
    RunResult finish(int timeout_ms);

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    int wstatus_ = 0;
    bool windows_line_ends_ = false;
};
