// The wrong-key judge: the input is a name, a zero byte, then the decrypted
// file's first bytes. The extension's letter case does not change the
// judgement; bytes too few to tell are never judged wrong; a script (no
// person typed the key) always gets its output written.
#include <cstdint>
#include <string>

#include "app/wrong_key.h"
#include "beginnings/beginnings.h"
#include "fuzz_support.h"

static std::string flip_extension_case(std::string name) {
    const size_t dot = name.rfind('.');
    for (size_t i = dot == std::string::npos ? name.size() : dot; i < name.size(); i++)
        if ((name[i] | 0x20) >= 'a' && (name[i] | 0x20) <= 'z')
            name[i] = static_cast<char>(name[i] ^ 0x20);
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t end = input.find('\0');
    if (end == std::string::npos)
        return 0;
    const std::string name = input.substr(0, end);
    const auto *bytes = data + end + 1;
    const int count = static_cast<int>(size - end - 1);
    const Beginning *entry = expected_beginning(name.c_str());
    const Beginning *flipped = expected_beginning(flip_extension_case(name).c_str());
    FUZZ_CHECK(entry == flipped);
    const bool whole = begins_as(entry, bytes, count, count);
    const bool going_on = begins_as(entry, bytes, count, 0);
    FUZZ_CHECK(begins_as(nullptr, bytes, count, count));
    FUZZ_CHECK(begins_as(entry, bytes, 0, 0));
    if (entry != nullptr)
        FUZZ_CHECK(beginning_kind(entry) != nullptr);
    (void)whole;
    (void)going_on;
    FUZZ_CHECK(may_write_decrypted(entry, name.c_str(), false, bytes, count, count));
    return 0;
}
