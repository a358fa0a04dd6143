// Runs the program under test as a child process.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string out;     // standard output, line ends as "\n"
    std::string raw_out; // standard output as the program printed it
    std::string err;     // standard error
};

// The program and the command words put before it (XALTEP_PROGRAM and
// XALTEP_LAUNCHER in the environment, e.g. "wine" for the Windows build).
std::string program_path();
std::vector<std::string> launcher_prefix();
bool runs_natively();

// Runs the program with args in dir, standard input fed from input.
RunResult run_program(const std::string &dir, const std::vector<std::string> &args,
                      const std::string &input = "");
// Runs the native build, the one next to the tests, without the launcher: the
// other side of an interoperability check.
RunResult run_native_program(const std::string &dir, const std::vector<std::string> &args,
                             const std::string &input = "");
