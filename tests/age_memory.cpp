/*
 * Serves a byte string from memory in reads of at most a set step and counts each read, so tests
 * can drive the age module's reader callbacks. feed must run before any call that reads through
 * from_memory, because from_memory works on the position and step that feed resets. The AgeModule
 * fixture starts each test with no cause and the input named. read_chunks drains an opened file
 * and ends it, and fixture, hex and armor build expected inputs and outputs.
 */
#include "age_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "age/age.h"
#include "report/cause.h"

// Shared by feed and from_memory; source_reads also counts the final call that returns 0.
static std::string source_bytes;
static size_t source_pos;
static int source_step;
int source_reads;

void feed(const std::string &bytes, int step) {
    source_bytes = bytes;
    source_pos = 0;
    source_step = step;
    source_reads = 0;
}

// Returns the smallest of count, the step and what is left, then advances; e.g. 10 bytes at step
// 4, asked for 100, give 4, 4, 2, then 0 at the end.
int from_memory(unsigned char *bytes, int count) {
    source_reads++;
    size_t part = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(source_step),
                                    source_bytes.size() - source_pos});
    memcpy(bytes, source_bytes.data() + source_pos, part);
    source_pos += part;
    return static_cast<int>(part);
}

void AgeModule::SetUp() {
    forget_cause();
    name_files(name.c_str(), nullptr);
}

void AgeModule::TearDown() {
    age_end();
    forget_cause();
}

std::string AgeModule::cause() {
    ::testing::internal::CaptureStderr();
    print_cause();
    return ::testing::internal::GetCapturedStderr();
}

AgeResult read_chunks(std::string *plain) {
    const unsigned char *bytes;
    int count = 1;
    AgeResult result = AGE_OK;
    // count starts at 1 so that the first step runs; the loop stops at a failure or at a step that
    // gives no bytes.
    while (result == AGE_OK && count > 0) {
        result = age_open_next(&bytes, &count);
        if (result == AGE_OK)
            plain->append(reinterpret_cast<const char *>(bytes), count);
    }
    age_end();
    return result;
}

std::string fixture(const std::string &name) {
    std::ifstream in(std::string(XALTEP_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string hex(const unsigned char *bytes, int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string armor(const std::string &bytes, const std::string &eol, size_t width) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned long group = 0;
        for (size_t k = 0; k < 3; k++)
            group =
                group << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0);
        // A last group of 1 or 2 bytes gives 2 or 3 characters, padded with '='; e.g. "f": chars =
        // min(4, 1 + 1) = 2, so "Zg==".
        size_t chars = std::min<size_t>(4, bytes.size() - i + 1);
        for (size_t k = 0; k < 4; k++)
            text += k < chars ? ALPHABET[(group >> (18 - 6 * k)) & 63] : '=';
    }
    std::string out = "-----BEGIN AGE ENCRYPTED FILE-----" + eol;
    for (size_t i = 0; i < text.size(); i += width)
        out += text.substr(i, width) + eol;
    return out + "-----END AGE ENCRYPTED FILE-----" + eol;
}
