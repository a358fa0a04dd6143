// A run that lasts seconds with its standard output on a pipe shows no
// progress: a script or a log gets exactly the report lines. (On a terminal
// the line shows and is erased: tests/progress_tmux.sh.)
#include <sys/stat.h>
#include <thread>

#include "e2e_support.h"
#include "launcher.h"
#include "midstream.h"

using namespace std::chrono_literals;

TEST_F(Folder, SlowRunToAPipeShowsNoProgress) {
    ASSERT_EQ(mkfifo(path("stream").c_str(), 0600), 0);
    const std::string plain = awkward_bytes(12 * 20000);
    FifoWriter fifo;
    ASSERT_TRUE(fifo.open(path("stream")));
    StartedProgram program(dir, {"stream", "key"});
    // Once the program reads, about three seconds more: well past the second
    // after which a terminal shows progress.
    ASSERT_TRUE(send_and_wait(fifo, program, dir, plain.substr(0, 20000)));
    for (size_t at = 20000; at < plain.size(); at += 20000) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(fifo.write(plain.substr(at, 20000)));
    }
    fifo.close();
    RunResult r = program.finish(FINISH_MS);
    EXPECT_EQ(r.status, 0);
    // A Windows build's CR LF pairs become "\n"; a carriage return of a
    // progress line would stay.
    EXPECT_EQ(r.out, report("stream", "stream.kmr", false));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read("stream.kmr") == model_encrypt(plain, "key"));
}
