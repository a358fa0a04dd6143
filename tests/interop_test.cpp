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
    const std::string plain = awkward_bytes(c.size);
    write("data.bin", plain);

    RunResult r = run_with(c.launched_encrypts, {"data.bin"}, c.key + "\r\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string cipher = read("data.bin.kmr");
    EXPECT_TRUE(cipher == model_encrypt(plain, c.key)) << "the encrypting build follows the model";

    std::filesystem::remove(path("data.bin"));
    r = run_with(!c.launched_encrypts, {"data.bin.kmr", c.key}, "");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read("data.bin") == plain);
}

INSTANTIATE_TEST_SUITE_P(Directions, Interop,
                         ::testing::Values(InteropCase{true, "interop key", 3 * 65536 + 2401 + 7},
                                           InteropCase{false, "interop key", 3 * 65536 + 2401 + 7},
                                           InteropCase{true, "\"q\\uote\" & ^%", 5000},
                                           InteropCase{false, "\"q\\uote\" & ^%", 5000}),
                         [](const auto &info) {
                             return std::string(info.param.launched_encrypts ? "LaunchedToNative"
                                                                             : "NativeToLaunched") +
                                    std::to_string(info.index);
                         });
