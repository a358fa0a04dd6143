// What the strong format's module tests share: a file fed to the module from
// memory, and a test's clean start and end.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "age/age.h"
#include "name_of.h"

// The file fed to the module from memory, step bytes at most per read; the
// reads are counted.
extern int source_reads;
void feed(const std::string &bytes, int step = 1 << 30);
int from_memory(unsigned char *bytes, int count);

// A fixture's bytes, from tests/fixtures.
std::string fixture(const std::string &name);
// Bytes as lower-case hexadecimal.
std::string hex(const unsigned char *bytes, int count);

// The armor, made here as age writes it: standard base64 with padding in
// lines of width, between the BEGIN and END lines, each line ended by eol.
std::string armor(const std::string &bytes, const std::string &eol = "\n", size_t width = 64);

// Appends the verified chunks of the file opened to plain, up to the last or
// a failure: the last step's result. The module's secrets are wiped after.
AgeResult read_chunks(std::string *plain);

// Each test starts and ends with no cause and the module's secrets wiped;
// the input is named "file.age".
class AgeModule : public ::testing::Test {
  protected:
    Name name = name_of("file.age");
    void SetUp() override;
    void TearDown() override;
    // The cause noted, as the run would print it.
    static std::string cause();
};
