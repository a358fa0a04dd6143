// The output module in the test's own process: what each way through it
// leaves on disk, and the failures it returns to the run rather than ending
// it.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "output/output.h"
#include "report/cause.h"

namespace fs = std::filesystem;

class OutputModule : public ::testing::Test {
  protected:
    std::string dir;
    std::string in_name, out_name;
    int in_fd = -1;

    void SetUp() override {
        char name[] = "/tmp/xaltep-output-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        write_file("in", "the input");
        in_fd = open(path("in").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_NE(in_fd, -1);
        forget_cause();
    }

    void TearDown() override {
        output_discard();
        close(in_fd);
        fs::remove_all(dir);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    void write_file(const std::string &name, const std::string &bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string read_file(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    ino_t inode(const std::string &name) const {
        struct stat st = {};
        EXPECT_EQ(lstat(path(name).c_str(), &st), 0) << name;
        return st.st_ino;
    }

    // Every name in the folder, hidden ones too, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The names stay for the cause line, which prints them.
    bool open_output(const std::string &name) {
        in_name = path("in");
        out_name = path(name);
        name_files(in_name.c_str(), out_name.c_str());
        return output_open(out_name.c_str(), in_fd, nullptr);
    }

    bool open_and_write(const std::string &name, const std::string &bytes) {
        return open_output(name) &&
               output_write(reinterpret_cast<const unsigned char *>(bytes.data()),
                            static_cast<int>(bytes.size()));
    }
};

using Names = std::vector<std::string>;

TEST_F(OutputModule, NewOutputTakesItsNameOnlyWhenComplete) {
    ASSERT_TRUE(open_and_write("in.kmr", "new bytes"));
    EXPECT_EQ(names(), Names({"in"}));
    ASSERT_TRUE(output_complete());
    output_discard(); // nothing left to remove
    EXPECT_EQ(names(), Names({"in", "in.kmr"}));
    EXPECT_EQ(read_file("in.kmr"), "new bytes");
}

// An existing output with one name is replaced by a new file; one with two
// names keeps its inode and has the new bytes copied in. Until the output is
// complete, discarding leaves every name as it was.
class ExistingOutput : public OutputModule, public ::testing::WithParamInterface<bool> {
  protected:
    bool hard_linked() const { return GetParam(); }
    void SetUp() override {
        OutputModule::SetUp();
        write_file("in.kmr", "the older output, longer than the new");
        if (hard_linked()) {
            ASSERT_EQ(link(path("in.kmr").c_str(), path("other").c_str()), 0);
        }
    }
};

TEST_P(ExistingOutput, DiscardedBeforeCompleteStaysAsItWas) {
    const ino_t before = inode("in.kmr");
    ASSERT_TRUE(open_and_write("in.kmr", "new bytes"));
    output_discard();
    EXPECT_EQ(read_file("in.kmr"), "the older output, longer than the new");
    EXPECT_EQ(inode("in.kmr"), before);
    EXPECT_EQ(names(), hard_linked() ? Names({"in", "in.kmr", "other"}) : Names({"in", "in.kmr"}));
}

TEST_P(ExistingOutput, CompleteReplacesOrCopiesIn) {
    const ino_t before = inode("in.kmr");
    ASSERT_TRUE(open_and_write("in.kmr", "new bytes"));
    ASSERT_TRUE(output_complete());
    EXPECT_EQ(read_file("in.kmr"), "new bytes");
    if (hard_linked()) {
        EXPECT_EQ(read_file("other"), "new bytes");
    }
    EXPECT_EQ(inode("in.kmr") == before, hard_linked()) << "copied in, not replaced";
    output_discard();
    EXPECT_EQ(names(), hard_linked() ? Names({"in", "in.kmr", "other"}) : Names({"in", "in.kmr"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExistingOutput, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "HardLinked" : "SingleName"; });

// A copy into an output written in place that fails (here a file-size limit
// that the copy meets, while the temporary was written before it) is a
// failure returned with its cause; the output's own name is removed, the
// temporary leaves nothing, and the output's other name stays.
TEST_F(OutputModule, FailedCopyInPlaceIsReturned) {
    write_file("in.kmr", "older");
    ASSERT_EQ(link(path("in.kmr").c_str(), path("other").c_str()), 0);
    ASSERT_TRUE(open_and_write("in.kmr", std::string(200000, 'x')));

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 65536;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool completed = output_complete();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(completed);
    ::testing::internal::CaptureStderr();
    print_cause();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("in.kmr: File too large"),
              std::string::npos);
    output_discard();
    EXPECT_EQ(names(), Names({"in", "other"}));
}

// Refused before anything is created or changed, with a cause noted: the
// input itself under another name, a symbolic link that leads nowhere, a
// folder that does not exist.
enum Refusal { INPUT_ITSELF, DANGLING_LINK, MISSING_FOLDER };

class RefusedOutput : public OutputModule, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedOutput, CreatesNothing) {
    std::string name = "in.kmr";
    if (GetParam() == INPUT_ITSELF) {
        ASSERT_EQ(link(path("in").c_str(), path("in.kmr").c_str()), 0);
    } else if (GetParam() == DANGLING_LINK) {
        ASSERT_EQ(symlink("nowhere", path("in.kmr").c_str()), 0);
    } else {
        name = "missing/in.kmr";
    }
    const Names before = names();
    EXPECT_FALSE(open_output(name));
    output_discard();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_file("in"), "the input");
    ::testing::internal::CaptureStderr();
    print_cause();
    const std::string cause = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cause.rfind("xaltep: " + out_name + ": ", 0), 0u) << cause;
    if (GetParam() == INPUT_ITSELF) {
        EXPECT_NE(cause.find(": the output is the input file\n"), std::string::npos) << cause;
    }
}

static std::string refusal_name(const ::testing::TestParamInfo<Refusal> &info) {
    static const char *const names[] = {"InputItself", "DanglingLink", "MissingFolder"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusedOutput,
                         ::testing::Values(INPUT_ITSELF, DANGLING_LINK, MISSING_FOLDER),
                         refusal_name);
