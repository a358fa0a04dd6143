// What the documents say first about the cipher's strength: the first
// key-length + 1 plain bytes of a file, and the encrypted file, give the key
// itself. Byte i of the working key is pad digit i plus byte i of the key
// ring (the key and its terminating zero), and the pad, the ASCII characters
// of pi's digits, is public. The key is recovered here with nothing of the
// program's but the file it encrypted.
#include <random>

#include "e2e_support.h"
#include "launcher.h"

// The key as an attacker computes it from the encrypted file, the file's
// known beginning and pi's digits: the differences up to the first zero, the
// ring's terminating zero. Empty when the known bytes end first.
static std::string key_from_known_beginning(const std::string &cipher, const std::string &known,
                                            const std::string &pi_digits) {
    std::string key;
    for (size_t i = 0; i < known.size() && i < cipher.size() && i < pi_digits.size(); i++) {
        const auto byte = static_cast<unsigned char>(cipher[i] - known[i] - pi_digits[i]);
        if (byte == 0)
            return key;
        key += static_cast<char>(byte);
    }
    return "";
}

struct KnownBeginning {
    const char *name;
    std::string beginning; // what every file of its kind begins with
    std::string key;
};

class KeyFromKnownBeginning : public Folder,
                              public ::testing::WithParamInterface<KnownBeginning> {};

TEST_P(KeyFromKnownBeginning, GivesTheKeyItself) {
    // pi's digits as characters, from bc (tests/fixtures/make_fixtures.sh);
    // their start is checked against the digits everyone knows.
    const std::string pi_digits = fixture("pi_digits.txt");
    ASSERT_EQ(pi_digits.substr(0, 30), "314159265358979323846264338327");

    const KnownBeginning &p = GetParam();
    ASSERT_LE(p.key.size() + 1, p.beginning.size()) << "the beginning must hold the ring";
    std::mt19937 random(20240601);
    std::string plain = p.beginning;
    for (int i = 0; i < 10000; i++)
        plain += static_cast<char>(random() & 0xff);
    write("file", plain);
    RunResult r = run_program(dir, {"file", p.key});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string cipher = read("file.kmr");
    ASSERT_EQ(cipher.size(), plain.size());

    EXPECT_EQ(key_from_known_beginning(cipher, p.beginning, pi_digits), p.key);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeyFromKnownBeginning,
    ::testing::Values(KnownBeginning{"Pdf", "%PDF-1.4", "hunter2"},
                      KnownBeginning{"Png", std::string("\x89PNG\r\n\x1a\n", 8), "Xaltep!"},
                      KnownBeginning{"Xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                                     "correct horse battery staple"}),
    [](const ::testing::TestParamInfo<KnownBeginning> &info) {
        return std::string(info.param.name);
    });
