#include "e2e_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

void Folder::SetUp() {
    std::string templ = ::testing::TempDir() + "xaltep_XXXXXX";
    ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    dir = templ;
}

void Folder::TearDown() {
    std::filesystem::remove_all(dir);
}

void Folder::write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string Folder::read(const std::string &name) const {
    return read_file(path(name));
}

bool Folder::exists(const std::string &name) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path(name), ec));
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const std::string &name) {
    return read_file(std::string(XALTEP_FIXTURES) + "/" + name);
}

std::string model_encrypt(const std::string &plain, const std::string &key) {
    static const std::string pi = fixture("pi_digits.txt");
    std::string ring = key.substr(0, 2400) + '\0';
    std::string working(2401, '\0');
    for (size_t i = 0; i < 2400; i++)
        working[i] = static_cast<char>(pi[i] + ring[i % ring.size()]);
    std::string cipher = plain;
    for (size_t j = 0; j < plain.size(); j++)
        cipher[j] = static_cast<char>(plain[j] + working[j % 2401]);
    return cipher;
}

std::string awkward_bytes(size_t size) {
    static const std::string motif = std::string("\r\n\r\x1a\n\n\r\r\n\0", 10);
    std::string s;
    for (int b = 0; b < 256 && s.size() < size; b++)
        s += static_cast<char>(b);
    for (size_t i = 0; s.size() < size; i++)
        s += i % 3 ? static_cast<char>(i * 131 + (i >> 9)) : motif[i % motif.size()];
    return s;
}
