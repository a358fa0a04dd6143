// The command line's reading: the input is the arguments, separated by zero
// bytes. A refusal names an option as one of the arguments after the
// program's name spells it, never the program; a second reading of the same
// line gives the same; a key spelled as an option is one the reader takes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz_support.h"

static const char PROGRAM[] = "xaltep-program-name";

static int read(std::vector<std::string> &args, OptionRefusal *refused) {
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return read_options(static_cast<int>(args.size()), argv.data(), refused);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args{PROGRAM};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 12; i++) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);

    OptionRefusal refused{};
    const int first = read(args, &refused);
    FUZZ_CHECK(first == -1 || (first >= 1 && first <= static_cast<int>(args.size())));
    const Options once = options;
    // Each reading makes a list of its own for -r, -R and -i: its entries
    // are what is compared.
    const std::vector<PublicKeyOption> once_keys(options.public_keys,
                                                 options.public_keys + options.public_key_count);
    if (first == -1) {
        const std::string named(refused.option);
        FUZZ_CHECK(named.size() >= 2 && named[0] == '-');
        // the program's name only where an argument after it spells it too
        bool program_typed = false;
        for (size_t i = 1; i < args.size(); i++)
            program_typed = program_typed || args[i].find(PROGRAM) != std::string::npos;
        FUZZ_CHECK(named.find(PROGRAM) == std::string::npos || program_typed);
        FUZZ_CHECK(strcmp(refused.why, "no such option, or its value is missing") == 0);
        bool typed = false; // a long option's beginning, or a letter of a group
        for (size_t i = 1; i < args.size(); i++)
            typed = typed || args[i].rfind(named, 0) == 0 ||
                    (args[i][0] == '-' && args[i].find(named.substr(1), 1) != std::string::npos);
        FUZZ_CHECK(typed);
    }
    OptionRefusal again{};
    FUZZ_CHECK(read(args, &again) == first);
    Options now = options;
    now.public_keys = once.public_keys;
    FUZZ_CHECK(memcmp(&once, &now, sizeof once) == 0);
    for (size_t i = 0; i < once_keys.size(); i++)
        FUZZ_CHECK(options.public_keys[i].kind == once_keys[i].kind &&
                   options.public_keys[i].value == once_keys[i].value);
    if (first == -1)
        FUZZ_CHECK(strcmp(again.option, refused.option) == 0);

    // A key spelled as an option, put before a name, is read as one.
    for (size_t i = 1; i < args.size(); i++) {
        if (!spelled_as_option(args[i].c_str()) || args[i][0] == '/')
            continue;
        std::vector<std::string> line{PROGRAM, args[i], "value", "name"};
        OptionRefusal refused_key{};
        FUZZ_CHECK(read(line, &refused_key) >= 2);
    }
    return 0;
}
