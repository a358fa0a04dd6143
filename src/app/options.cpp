#include "options.h"

#include <cstdlib>
#include <type_traits>

Options options;

// Each option: its letter (0 for a long option alone), its long name, and
// whether it takes a value; whole: only spelled in full, so that the
// beginnings older options answer to stay theirs (--key is --key-file).
struct OptionSpelling {
    char letter;
    const char *name;
    bool takes_value;
    bool whole = false;
};

static const OptionSpelling OPTIONS[] = {
    {'k', "key-file", true},        {'e', "encrypt", false},    {'d', "decrypt", false},
    {'o', "output", true},          {'n', "no-clobber", false}, {'f', "force", false},
    {'q', "quiet", false},          {'s', "strong", false},     {'r', "recipient", true},
    {'R', "recipients-file", true}, {'i', "identity", true},    {'a', "armor", false},
    {0, "keygen", false, true},     {0, "public", true},        {'h', "help", false},
    {'V', "version", false}};

// Windows' own commands take these alone for their help.
static const char *const SLASH_HELP[] = {"/?", "/h", "/help"};

static const char REFUSED[] = "no such option, or its value is missing";

static unsigned long unit(name_char c) {
    return static_cast<std::make_unsigned_t<name_char>>(c);
}

static bool spelled(const name_char *argument, const char *spelling) {
    for (; *spelling != 0; argument++, spelling++)
        if (*argument != static_cast<name_char>(*spelling))
            return false;
    return *argument == 0;
}

static const OptionSpelling *by_letter(name_char letter) {
    for (const OptionSpelling &o : OPTIONS)
        if (o.letter != 0 && unit(letter) == static_cast<unsigned long>(o.letter))
            return &o;
    return nullptr;
}

// The long option that text (after "--", up to its end or "=") names: the
// one spelled so, or else the only one it begins. Null for none, or for a
// beginning that several share.
static const OptionSpelling *by_name(const name_char *text) {
    int length = 0;
    while (text[length] != 0 && text[length] != '=')
        length++;
    const OptionSpelling *found = nullptr;
    int found_count = 0;
    for (const OptionSpelling &o : OPTIONS) {
        int i = 0;
        while (i < length && o.name[i] != 0 &&
               unit(text[i]) == static_cast<unsigned char>(o.name[i]))
            i++;
        if (i < length)
            continue;
        if (o.name[i] == 0)
            return &o; // spelled in full
        if (o.whole)
            continue;
        found = &o;
        found_count++;
    }
    return found_count == 1 ? found : nullptr;
}

// The code units of the character at text: a letter outside ASCII is named
// whole, a UTF-8 sequence natively and a surrogate pair on Windows.
static int character_length(const name_char *text) {
    const unsigned long first = unit(text[0]);
    int length = 1;
    if (sizeof(name_char) == 1) {
        while (first >= 0xC0 && length < 4 && unit(text[length]) >= 0x80 &&
               unit(text[length]) < 0xC0)
            length++;
    } else if (first >= 0xD800 && first < 0xDC00 && unit(text[1]) >= 0xDC00 &&
               unit(text[1]) < 0xE000) {
        length = 2;
    }
    return length;
}

// Refuses the option spelled by the first length units of text, after
// prefix: false, for the reading that stops.
static bool refuse(OptionRefusal *refused, const char *prefix, const name_char *text, int length) {
    int at = 0;
    for (; *prefix != 0; prefix++)
        refused->option[at++] = static_cast<name_char>(*prefix);
    for (int i = 0; i < length && at < OPTION_SHOWN - 1; i++)
        refused->option[at++] = text[i];
    refused->option[at] = 0;
    refused->why = REFUSED;
    return false;
}

// A public-key option kept in its order; the list has room for one per
// argument.
static void take_public_key(char kind, const name_char *value) {
    options.public_keys[options.public_key_count++] = {kind, value};
    options.recipients = options.recipients || kind != 'i';
    options.identities = options.identities || kind == 'i';
}

static void take(const OptionSpelling &o, const name_char *value) {
    switch (o.letter) {
    case 0:
        if (o.name[0] == 'k')
            options.keygen = true;
        else
            options.public_of = value;
        break;
    case 'r':
    case 'R':
    case 'i':
        take_public_key(o.letter, value);
        break;
    case 'a':
        options.armor = true;
        break;
    case 'k':
        options.key_file = value;
        break;
    case 'e':
        options.encrypt = true;
        break;
    case 'd':
        options.decrypt = true;
        break;
    case 'o':
        options.output = value;
        break;
    case 'n':
        options.never_replace = true;
        break;
    case 'f':
        options.always_replace = true;
        break;
    case 'q':
        options.quiet = true;
        break;
    case 's':
        options.strong = true;
        break;
    case 'h':
        options.help = true;
        break;
    default:
        options.version = true;
    }
}

// argv[*at], "--" and a long option: takes it, and its value from after "="
// or from the next argument; false when it is refused.
static bool read_long(int argc, name_char *const *argv, int *at, OptionRefusal *refused) {
    const name_char *text = argv[*at] + 2;
    const OptionSpelling *o = by_name(text);
    int length = 0;
    while (text[length] != 0 && text[length] != '=')
        length++;
    const name_char *value = text[length] == '=' ? text + length + 1 : nullptr;
    if (o != nullptr && o->takes_value && value == nullptr && *at + 1 < argc)
        value = argv[++*at];
    if (o == nullptr || o->takes_value != (value != nullptr))
        return refuse(refused, "--", text, length);
    take(*o, value);
    return true;
}

// argv[*at], a dash and a group of letters: takes each, the one that takes a
// value with the rest of the group or else the next argument as the value;
// false when one is refused.
static bool read_letters(int argc, name_char *const *argv, int *at, OptionRefusal *refused) {
    const name_char *letters = argv[*at] + 1;
    for (int i = 0; letters[i] != 0; i++) {
        const OptionSpelling *o = by_letter(letters[i]);
        if (o == nullptr || (o->takes_value && letters[i + 1] == 0 && *at + 1 >= argc))
            return refuse(refused, "-", letters + i, character_length(letters + i));
        if (o->takes_value) {
            take(*o, letters[i + 1] != 0 ? letters + i + 1 : argv[++*at]);
            return true;
        }
        take(*o, nullptr);
    }
    return true;
}

int read_options(int argc, name_char *const *argv, OptionRefusal *refused) {
    static PublicKeyOption *public_keys = nullptr;
    free(public_keys);
    options = Options{};
    public_keys =
        static_cast<PublicKeyOption *>(calloc(static_cast<size_t>(argc), sizeof *public_keys));
    if (public_keys == nullptr) {
        refused->option[0] = 0;
        refused->why = "no memory for the command line";
        return -1;
    }
    options.public_keys = public_keys;
    if (SLASH_QUESTION_HELP && argc == 2)
        for (const char *spelling : SLASH_HELP)
            if (spelled(argv[1], spelling)) {
                options.help = true;
                return argc;
            }
    int at = 1;
    for (; at < argc; at++) {
        const name_char *argument = argv[at];
        if (spelled(argument, "--"))
            return at + 1;
        if (argument[0] != '-' || argument[1] == 0)
            break; // the first name, or "-": standard input
        const bool read = argument[1] == '-' ? read_long(argc, argv, &at, refused)
                                             : read_letters(argc, argv, &at, refused);
        if (!read)
            return -1;
    }
    return at;
}

bool spelled_as_option(const name_char *argument) {
    if (spelled(argument, "/?"))
        return true; // refused everywhere: a key spelled so is a slip on any system
    for (const char *spelling : SLASH_HELP)
        if (SLASH_QUESTION_HELP && spelled(argument, spelling))
            return true;
    if (argument[0] != '-' || argument[1] == 0)
        return false;
    if (argument[1] != '-')
        return argument[2] == 0 && by_letter(argument[1]) != nullptr;
    const OptionSpelling *o = argument[2] != '=' ? by_name(argument + 2) : nullptr;
    int length = 2;
    while (argument[length] != 0 && argument[length] != '=')
        length++;
    return o != nullptr && (argument[length] == 0 || o->takes_value); // as the reader takes it
}

bool is_standard_stream(const name_char *name) {
    return spelled(name, "-");
}

bool writes_standard_output(const name_char *first_name) {
    if (options.output != nullptr)
        return is_standard_stream(options.output);
    return first_name != nullptr && is_standard_stream(first_name);
}
