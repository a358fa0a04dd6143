// The output's naming: the input is a name. A name encrypted then decrypted
// gives the name back; ".kmr" is found in any letter case and the case of
// the rest is kept; no name is written past its buffer, and a hidden
// temporary's name is formed within its own.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "output/output_name.h"

static const int SIZE = 64; // small, so that names reach its end

static std::string lower_extension(std::string name) {
    for (size_t i = name.size() >= 4 ? name.size() - 3 : name.size(); i < name.size(); i++)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] + 32);
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string name(reinterpret_cast<const char *>(data), size);
    name = name.substr(0, name.find('\0'));
    char out[SIZE];
    Direction direction;
    if (!form_output_name(name.c_str(), out, SIZE, &direction)) {
        FUZZ_CHECK(name.size() + 4 >= static_cast<size_t>(SIZE) || direction == DECRYPT);
        return 0;
    }
    const std::string formed(out);
    FUZZ_CHECK(formed.size() < static_cast<size_t>(SIZE));
    FUZZ_CHECK(has_encrypted_extension(name.c_str()) == (direction == DECRYPT));
    // A name with no file's name of its own ("", "dir/") gives the bare
    // ".kmr", which is encrypted, not decrypted: no way back.
    const bool own_name = folders_length(name.c_str()) < static_cast<long>(name.size());
    if (direction == ENCRYPT && own_name) {
        FUZZ_CHECK(formed == name + ".kmr");
        char back[SIZE];
        Direction back_direction;
        FUZZ_CHECK(form_output_name(out, back, SIZE, &back_direction));
        FUZZ_CHECK(back_direction == DECRYPT && std::string(back) == name);
    } else if (direction == DECRYPT) {
        FUZZ_CHECK(lower_extension(name) == formed + ".kmr");
        // The extension's case changes nothing.
        std::string flipped = name;
        for (size_t i = name.size() - 3; i < name.size(); i++)
            flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
        char other[SIZE];
        Direction other_direction;
        FUZZ_CHECK(form_output_name(flipped.c_str(), other, SIZE, &other_direction));
        FUZZ_CHECK(other_direction == DECRYPT && std::string(other) == formed);
    }
    char temp[SIZE];
    for (bool short_form : {false, true})
        if (form_temp_name(out, temp, SIZE, 4294967295ul, 7, short_form))
            FUZZ_CHECK(std::string(temp).size() < static_cast<size_t>(SIZE));
    return 0;
}
