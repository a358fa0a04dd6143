// Putting the program mid-stream: its input a FIFO the test feeds, and a way
// to see what it has written while its output is not yet in place.
#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "launcher.h"

// A bound on every wait, so that a fault cannot hang the suite; Wine takes
// seconds to start a program.
constexpr std::chrono::seconds WAIT_LIMIT{30};
constexpr int FINISH_MS = 30000;

// The writing end of a FIFO the program reads from.
class FifoWriter {
  public:
    ~FifoWriter() { close(); }
    // Opens the FIFO once the program has opened it for reading.
    bool open(const std::string &path, StartedProgram &program);
    // Writes all of bytes, waiting while the FIFO is full; false when the
    // reader goes away or stops reading for longer than the wait limit.
    bool write(const std::string &bytes);
    void close();

  private:
    int fd = -1;
};

// The size of the regular file below dir that process pid has open for
// writing (the output, under whatever name or none); -1 when there is none.
long long size_written(int pid, const std::string &dir);

// Opens the FIFO at in_path once the program reads it, sends part, and waits
// until the program has written as many bytes into its output below dir: the
// program mid-stream.
::testing::AssertionResult send_and_wait(FifoWriter &fifo, StartedProgram &program,
                                         const std::string &in_path, const std::string &dir,
                                         const std::string &part);

// The names in dir, sorted, hidden ones included.
std::vector<std::string> names_in(const std::string &dir);
