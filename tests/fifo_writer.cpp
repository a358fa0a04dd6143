/*
 * Writes bytes into a FIFO that the program under test reads, so a test can feed it input while it
 * runs. A test calls open, which waits for the program to open the FIFO for reading, then write as
 * often as needed, and finally close, which the destructor also calls. Both waits are bounded by
 * WAIT_LIMIT.
 */
#include "fifo_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool FifoWriter::open(const std::string &path, StartedProgram &program) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    // The loop stops at the first successful open, or once the program has ended, since no reader
    // will then appear.
    while (fd < 0 && !program.ended() && Clock::now() < deadline) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            std::this_thread::sleep_for(2ms); // ENXIO: no reader yet
    }
    return fd >= 0;
}

// The file descriptor is non-blocking, so a write may take only part of the bytes or fail with
// EAGAIN when the FIFO is full.
bool FifoWriter::write(const std::string &bytes) {
    // One deadline covers the whole call, not each chunk.
    const auto deadline = Clock::now() + WAIT_LIMIT;
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            return false;
        struct pollfd p = {fd, POLLOUT, 0};
        // Whatever time is left goes to poll, so a reader that has stalled ends the call at the
        // deadline instead of hanging it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}

void FifoWriter::close() {
    if (fd >= 0)
        ::close(fd);
    // Setting fd to -1 keeps the destructor from closing the descriptor a second time after an
    // explicit close.
    fd = -1;
}
