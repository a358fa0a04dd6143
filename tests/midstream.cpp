/*
 * Lets a test hold the program mid-stream. FifoWriter feeds the program's input through a FIFO
 * without blocking, and the /proc scan reports how many bytes the program has put into its output
 * below a folder. The writer is opened before the program starts and closed to end the input.
 * send_and_wait writes one part and then polls size_written until the output holds that many
 * bytes. Every wait is bounded by WAIT_LIMIT and gives up as soon as the program ends.
 */
#include "midstream.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "e2e_support.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool FifoWriter::open(const std::string &path) {
    // O_RDWR makes the writer a reader too, so open does not wait for one; O_NONBLOCK makes a full
    // pipe give EAGAIN instead of blocking.
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0;
}

bool FifoWriter::write(const std::string &bytes) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A zero-byte write or EAGAIN falls through to poll; any other error fails at once.
        if (n < 0 && errno != EAGAIN)
            return false;
        struct pollfd p = {fd, POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left shrinks each round, so all rounds together stay within one WAIT_LIMIT;
        // poll timing out (0) or failing (-1) returns false.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}

bool FifoWriter::wait_until_read(StartedProgram &program) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    for (int held = 0;; std::this_thread::sleep_for(2ms)) {
        // FIONREAD gives the bytes still queued in the pipe, so zero means the program has taken
        // everything written.
        if (ioctl(fd, FIONREAD, &held) != 0)
            return false;
        if (held == 0)
            return true;
        if (program.ended() || Clock::now() > deadline)
            return false;
    }
}

void FifoWriter::close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether /proc/PID/fdinfo/N says the descriptor was opened for writing.
static bool opened_for_writing(const std::string &fdinfo) {
    std::ifstream in(fdinfo);
    for (std::string word; in >> word;)
        if (word == "flags:") {
            unsigned long flags = 0;
            in >> std::oct >> flags;
            // The flags are printed in octal; masking with O_ACCMODE counts both O_WRONLY and
            // O_RDWR as writing.
            return (flags & O_ACCMODE) != O_RDONLY;
        }
    return false;
}

long long size_written(int pid, const std::string &dir) {
    namespace fs = std::filesystem;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    long long size = -1;
    long last_fd = -1;
    for (fs::directory_iterator it(proc + "/fd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string fd_path = it->path().string();
        // An unnamed file shows as "dir/#inode (deleted)".
        const std::string target = fs::read_symlink(fd_path, ec).string();
        struct stat st;
        // Comparing against dir plus "/" keeps a sibling such as "dir2" out. stat on the /proc
        // link reaches the open file itself, so a deleted or unnamed file still reports its size.
        if (ec || target.compare(0, dir.size() + 1, dir + "/") != 0 ||
            stat(fd_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !opened_for_writing(proc + "/fdinfo/" + it->path().filename().string()))
            continue;
        const long fd = std::stol(it->path().filename().string());
        // The highest descriptor wins whatever the directory order: if 5 and 7 both qualify, 7's
        // size is returned.
        if (fd > last_fd) {
            last_fd = fd;
            size = st.st_size;
        }
    }
    return size;
}

static bool has_hidden_name(const std::string &dir) {
    for (const std::string &name : names_in(dir))
        if (name[0] == '.')
            return true;
    return false;
}

bool wait_for_output(StartedProgram &program, const std::string &dir) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (size_written(program.pid(), dir) < 0 && !has_hidden_name(dir)) {
        if (program.ended() || Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

::testing::AssertionResult send_and_wait(FifoWriter &fifo, StartedProgram &program,
                                         const std::string &dir, const std::string &part) {
    if (!fifo.write(part))
        return ::testing::AssertionFailure() << "the program does not read the FIFO";
    const auto deadline = Clock::now() + WAIT_LIMIT;
    // The sizes must match exactly; -1, meaning no output is open yet, never matches a part.
    while (size_written(program.pid(), dir) != static_cast<long long>(part.size())) {
        if (program.ended() || Clock::now() > deadline)
            return ::testing::AssertionFailure() << "the output does not receive what was sent";
        std::this_thread::sleep_for(2ms);
    }
    return ::testing::AssertionSuccess();
}
