// Files travel between the builds: what the Windows build encrypts, the Linux
// build decrypts byte for byte, and the other way round, in both formats.
// Runs when the suite drives another build through the launcher
// (XALTEP_LAUNCHER).
#include <filesystem>

#include "e2e_support.h"
#include "launcher.h"

struct InteropCase {
    bool launched_encrypts; // the build under the launcher encrypts, the native one decrypts
    std::string key;
    size_t size;
    std::string name = "data.bin";
};

class Interop : public Folder, public ::testing::WithParamInterface<InteropCase> {
  protected:
    RunResult run_with(bool launched, const std::vector<std::string> &args,
                       const std::string &input) {
        return launched ? run_program(dir, args, input) : run_native_program(dir, args, input);
    }
};

TEST_P(Interop, DecryptsWhatTheOtherBuildEncrypted) {
    if (runs_natively())
        GTEST_SKIP() << "needs a second build, run through XALTEP_LAUNCHER";
    const InteropCase c = GetParam();
    if (c.name != "data.bin" && !locale_is_utf8())
        GTEST_SKIP() << "Wine maps file names through a UTF-8 locale only";
    const std::string plain = awkward_bytes(c.size);
    write(c.name, plain);

    RunResult r = run_with(c.launched_encrypts, {c.name}, c.key + "\r\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string cipher = read(c.name + ".kmr");
    EXPECT_TRUE(cipher == model_encrypt(plain, c.key)) << "the encrypting build follows the model";

    std::filesystem::remove(path(c.name));
    r = run_with(!c.launched_encrypts, {c.name + ".kmr", c.key}, "");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read(c.name) == plain);
}

// "Ωμέγα été.bin"
static const std::string GREEK_NAME =
    "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xC3\xA9t\xC3\xA9.bin";

INSTANTIATE_TEST_SUITE_P(Directions, Interop,
                         ::testing::Values(InteropCase{true, "interop key", 3 * 65536 + 2401 + 7},
                                           InteropCase{false, "interop key", 3 * 65536 + 2401 + 7},
                                           InteropCase{true, "\"q\\uote\" & ^%", 5000},
                                           InteropCase{false, "\"q\\uote\" & ^%", 5000},
                                           // a name outside the ANSI code page
                                           InteropCase{true, "interop key", 5000, GREEK_NAME},
                                           InteropCase{false, "interop key", 5000, GREEK_NAME}),
                         [](const auto &info) {
                             return std::string(info.param.launched_encrypts ? "LaunchedToNative"
                                                                             : "NativeToLaunched") +
                                    std::to_string(info.index);
                         });

// The strong format between the builds: one build makes a key and the other
// seals a file for it (armored) and one with a passphrase; the first opens
// both, asking nothing of the first.
class StrongInterop : public Interop {};

TEST_P(StrongInterop, OpensWhatTheOtherBuildSealed) {
    if (runs_natively())
        GTEST_SKIP() << "needs a second build, run through XALTEP_LAUNCHER";
    const bool launched_seals = GetParam().launched_encrypts;
    RunResult r = run_with(!launched_seals, {"--keygen", "-o", "mine.txt"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string recipient = r.out.substr(0, r.out.find('\n'));
    const std::string plain = awkward_bytes(65536 + 17);
    write("for_key.bin", plain);
    write("for_pass.bin", plain);
    r = run_with(launched_seals, {"-a", "-r", recipient, "for_key.bin"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_with(launched_seals, {"-s", "for_pass.bin", "strong interop"}, "");
    ASSERT_EQ(r.status, 0) << r.err;

    for (const char *name : {"for_key.bin", "for_pass.bin"})
        std::filesystem::remove(path(name));
    r = run_with(!launched_seals, {"-i", "mine.txt", "for_key.bin.age"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read("for_key.bin") == plain);
    r = run_with(!launched_seals, {"for_pass.bin.age", "strong interop"}, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read("for_pass.bin") == plain);
}

INSTANTIATE_TEST_SUITE_P(Directions, StrongInterop,
                         ::testing::Values(InteropCase{true, "", 0}, InteropCase{false, "", 0}),
                         [](const auto &info) {
                             return std::string(info.param.launched_encrypts ? "LaunchedToNative"
                                                                             : "NativeToLaunched");
                         });
