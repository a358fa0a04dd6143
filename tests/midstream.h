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

// The writing end of a FIFO the program reads from. It is opened before the
// program starts, and for reading too, so that the program never finds the
// FIFO without a writer: Wine opens a FIFO without waiting for one, and its
// first read would then end the input at once.
class FifoWriter {
  public:
    ~FifoWriter() { close(); }
    bool open(const std::string &path);
    // Writes all of bytes, waiting while the FIFO is full; false when the
    // program stops reading for longer than the wait limit.
    bool write(const std::string &bytes);
    // Waits until the program has read everything written so far; false when
    // it ends first or the wait limit passes.
    bool wait_until_read(StartedProgram &program);
    // The program reads to the end of its input.
    void close();

  private:
    int fd = -1;
};

// The size of the regular file below dir that process pid opened last for
// writing (the output, under whatever name or none: an output written in
// place is open while its temporary is written); -1 when there is none.
long long size_written(int pid, const std::string &dir);

// Waits until the program has opened its output below dir (its descriptor,
// or the hidden file a Windows program writes beside the output): the program
// is past its key. False when it ends first or the wait limit passes.
bool wait_for_output(StartedProgram &program, const std::string &dir);

// Sends part through the FIFO and waits until the program has written as many
// bytes into its output below dir: the program mid-stream.
::testing::AssertionResult send_and_wait(FifoWriter &fifo, StartedProgram &program,
                                         const std::string &dir, const std::string &part);
