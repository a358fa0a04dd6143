// The writing end of a FIFO that the program under test reads from.
#pragma once

#include <chrono>
#include <string>

#include "launcher.h"

// A bound on every wait, so that a fault cannot hang the suite; Wine takes
// seconds to start a program.
inline constexpr std::chrono::seconds WAIT_LIMIT{30};
inline constexpr int FINISH_MS = 30000;

class FifoWriter {
  public:
    ~FifoWriter() { close(); }

    // Opens the FIFO once the program has opened it for reading; false when
    // the program ends first or the wait limit passes.
    bool open(const std::string &path, StartedProgram &program);
    // Writes all of bytes, waiting while the FIFO is full; false when the
    // reader goes away or stops reading for longer than the wait limit.
    bool write(const std::string &bytes);
    void close();

  private:
    int fd = -1;
};
