// Passphrase age files made and read by the tests themselves, from
// libgcrypt's primitives composed here apart from the format's module: a
// file the module's writer never makes (chunks flagged as the test chooses,
// a file key the test knows), and the file key of a file the module made.
#pragma once

#include <string>
#include <vector>

struct HandChunk {
    std::string plain;
    bool last;
};

// A file sealed with pass at 2^work_factor around file_key and nonce (16
// bytes each), its payload the chunks in order, each sealed as the i-th.
std::string age_by_hand(const std::string &pass, const std::string &file_key,
                        const std::string &nonce, const std::vector<HandChunk> &chunks,
                        int work_factor = 10);

// The 16-byte file key of a binary file with one scrypt stanza, opened with
// pass and checked against the header's MAC; empty when either fails.
std::string file_key_by_hand(const std::string &file, const std::string &pass);
