// A temporary folder to run the program in, and an independent model of the
// cipher built from pi's digits.
#pragma once

#include <string>

#include <gtest/gtest.h>

class Folder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    std::string dir;
};

std::string read_file(const std::string &path);
std::string fixture(const std::string &name);
// Encrypts plain with key as the cipher is defined, from the pi fixture.
std::string model_encrypt(const std::string &plain, const std::string &key);
// Bytes of every value, CR LF pairs, lone CR and LF, and 0x1A.
std::string awkward_bytes(size_t size);
