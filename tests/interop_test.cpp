// Files travel between the builds: what the Windows build encrypts, the Linux
// build decrypts byte for byte, and the other way round. Runs when the suite
// drives another build through the launcher (XALTEP_LAUNCHER).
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
