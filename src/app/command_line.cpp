#include "command_line.h"

#include <cstdlib>
#include <cstring>

#include "../report/screen.h"
#include "../system/files.h"
#include "options.h"

bool all_exist(int count, name_char **names) {
    for (int i = 0; i < count; i++)
        if (!file_exists(names[i]))
            return false;
    return true;
}

// A name -d can form an output from: one ending in the extension of the
// format it decrypts.
static bool decryptable(const name_char *name) {
    return has_extension(name, AGE_EXT) || (!options.strong && has_encrypted_extension(name));
}

// What the checks of several inputs compare, found once for each input: its
// file, its output's name and, when the output exists, the output's file. A
// wildcard may give thousands of inputs; each pair is compared here, not
// asked of the system again.
struct InputFacts {
    bool input_known;
    FileId input;
    name_char *output; // null when the output's name cannot be formed
    bool output_known; // the output exists: output_id is its file
    FileId output_id;
};

// The facts of the inputs planned, kept for the run: a refusal names an
// output from them. Null when there is no memory for them.
static InputFacts *facts_of(int count, const FilePlan *plans) {
    static InputFacts *facts = nullptr;
    facts = static_cast<InputFacts *>(calloc(static_cast<size_t>(count), sizeof *facts));
    for (int i = 0; facts != nullptr && i < count; i++) {
        InputFacts &f = facts[i];
        f.input_known = file_id(plans[i].in_name, &f.input);
        f.output = plans[i].out_name;
        f.output_known = f.output != nullptr && file_id(f.output, &f.output_id);
    }
    return facts;
}

// The input that one file's output would be: it would be replaced before
// its own turn, or after it was read. Null when there is none.
static const name_char *output_among_inputs(int count, const FilePlan *plans,
                                            const InputFacts *facts) {
    for (int i = 0; i < count; i++) {
        if (!facts[i].output_known)
            continue;
        for (int j = 0; j < count; j++)
            if (j != i && facts[j].input_known && same_file_id(facts[i].output_id, facts[j].input))
                return plans[j].in_name;
    }
    return nullptr;
}

static bool same_name(const name_char *a, const name_char *b) {
    for (; *a != 0 && *a == *b; a++, b++) {
    }
    return *a == *b;
}

// An output that two inputs would write, one after the other: only the last
// one's bytes would remain. Null when there is none.
static const name_char *output_of_two(int count, const InputFacts *facts) {
    for (int i = 0; i < count; i++) {
        const InputFacts &one = facts[i];
        if (one.output == nullptr)
            continue;
        for (int j = i + 1; j < count; j++) {
            const InputFacts &other = facts[j];
            if (other.output != nullptr && (same_name(one.output, other.output) ||
                                            (one.output_known && other.output_known &&
                                             same_file_id(one.output_id, other.output_id))))
                return other.output;
        }
    }
    return nullptr;
}

// What the public-key options ask that cannot be done together; once they
// are not refused, what they imply: -r and -R encrypt and -i decrypts, -a
// writes, all in the strong format.
static const char *public_key_refusal() {
    if (options.recipients && (options.strong || options.key_file != nullptr))
        return "-r and -R encrypt for public keys, and take no passphrase (-s, -k)";
    if (options.recipients && (options.decrypt || options.identities))
        return "-r and -R encrypt, and -d and -i decrypt";
    if (options.identities && options.encrypt)
        return "-i decrypts, and -e encrypts";
    if (options.armor && (options.decrypt || options.identities))
        return "-a writes the armored form when encrypting; decrypting reads it without -a";
    options.encrypt = options.encrypt || options.recipients;
    options.decrypt = options.decrypt || options.identities;
    options.strong = options.strong || options.recipients || options.identities || options.armor;
    return nullptr;
}

// What the options ask that cannot be done together, or not for these names.
static const char *options_refusal(int count, name_char **names, bool key_argument) {
    if (options.encrypt && options.decrypt)
        return "-e and -d ask for both directions";
    const char *why = public_key_refusal();
    if (why != nullptr)
        return why;
    if (options.never_replace && options.always_replace)
        return "-n and -f ask never and always to replace";
    if (options.key_file != nullptr && key_argument)
        return "-k and a key argument give two keys";
    if (count == 0)
        return "no file is named";
    if (options.output != nullptr && count > 1 + key_argument)
        return "-o names the output of one input only";
    for (int i = 0; options.decrypt && options.output == nullptr && i < count - key_argument; i++)
        if (!is_standard_stream(names[i]) && !decryptable(names[i]))
            return options.strong ? "-d -s on a name without .age needs -o"
                                  : "-d on a name without .kmr needs -o";
    if (writes_standard_output(names[0]) && output_is_terminal())
        return "the output would go to the terminal, which binary bytes garble";
    return nullptr;
}

const char *refusal(int count, name_char **names, bool several, const name_char **named) {
    *named = nullptr;
    const bool key_argument = count == 2 && !several;
    if (count >= 3 && !several)
        return "a key with spaces must be quoted, and several files take the key at the prompt";
    if (key_argument && spelled_as_option(names[1]))
        return "a key spelled as an option: options come before the file's name";
    return options_refusal(count, names, key_argument);
}

const char *plans_refusal(int count, const FilePlan *plans, const name_char **named) {
    *named = nullptr;
    if (plans[0].undecided)
        return "standard input as the input needs -e or -d";
    if (count < 2)
        return nullptr;
    const InputFacts *facts = facts_of(count, plans);
    if (facts == nullptr)
        return "no memory for the command line";
    *named = output_among_inputs(count, plans, facts);
    if (*named != nullptr)
        return "an input that another file's output would replace";
    *named = output_of_two(count, facts);
    if (*named != nullptr)
        return "the output of two of the inputs, which would replace each other";
    return nullptr;
}
