#include "command_line.h"

#include <cstdlib>
#include <cstring>

#include "../report/screen.h"
#include "../system/files.h"
#include "input_start.h"
#include "options.h"

bool all_exist(int count, name_char **names) {
    for (int i = 0; i < count; i++)
        if (!file_exists(names[i]))
            return false;
    return true;
}

static bool copy_name(const name_char *name, name_char *out) {
    int i = 0;
    for (; name[i] != 0; i++) {
        if (i + 1 >= NAME_BUF_SIZE)
            return false;
        out[i] = name[i];
    }
    out[i] = 0;
    return true;
}

bool output_name_of(const name_char *in_name, name_char *out_name, Direction *direction,
                    bool *strong) {
    const bool standard = is_standard_stream(in_name);
    const bool age_file = !standard && named_and_begins_as_age(in_name);
    Direction by_name = ENCRYPT;
    bool fits = age_file ? form_output_name_with(in_name, out_name, NAME_BUF_SIZE, DECRYPT, AGE_EXT)
                         : form_output_name(in_name, out_name, NAME_BUF_SIZE, &by_name);
    by_name = age_file ? DECRYPT : by_name;
    *direction = options.encrypt ? ENCRYPT : options.decrypt ? DECRYPT : by_name;
    // -s names the format of what -e, -d, -o or - ask for; by the name's rule
    // only of what is encrypted.
    const bool asked = options.encrypt || options.decrypt || options.output != nullptr || standard;
    *strong =
        (age_file && *direction == DECRYPT) || (options.strong && (asked || *direction == ENCRYPT));
    if (options.output != nullptr)
        return copy_name(options.output, out_name);
    if (standard)
        return copy_name(in_name, out_name); // standard input to standard output
    if (options.encrypt || options.decrypt || *strong != age_file)
        return form_output_name_with(in_name, out_name, NAME_BUF_SIZE, *direction,
                                     *strong ? AGE_EXT : ENC_EXT);
    return fits;
}

// A name -d can form an output from: one ending in the extension of the
// format it decrypts.
static bool decryptable(const name_char *name) {
    if (options.strong)
        return has_extension(name, AGE_EXT);
    return has_encrypted_extension(name) || named_and_begins_as_age(name);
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

static name_char formed[NAME_BUF_SIZE];

// The facts of names[0..count-1], kept for the run: a refusal names an
// output from them. Null when there is no memory for them.
static InputFacts *facts_of(int count, name_char **names) {
    static InputFacts *facts = nullptr;
    facts = static_cast<InputFacts *>(calloc(static_cast<size_t>(count), sizeof *facts));
    for (int i = 0; facts != nullptr && i < count; i++) {
        InputFacts &f = facts[i];
        f.input_known = file_id(names[i], &f.input);
        Direction direction;
        bool strong;
        if (!output_name_of(names[i], formed, &direction, &strong))
            continue;
        size_t length = 0;
        while (formed[length] != 0)
            length++;
        f.output = static_cast<name_char *>(malloc((length + 1) * sizeof *f.output));
        if (f.output == nullptr)
            return nullptr;
        memcpy(f.output, formed, (length + 1) * sizeof *f.output);
        f.output_known = file_id(f.output, &f.output_id);
    }
    return facts;
}

// The input that one file's output would be: it would be replaced before
// its own turn, or after it was read. Null when there is none.
static const name_char *output_among_inputs(int count, name_char **names, const InputFacts *facts) {
    for (int i = 0; i < count; i++) {
        if (!facts[i].output_known)
            continue;
        for (int j = 0; j < count; j++)
            if (j != i && facts[j].input_known && same_file_id(facts[i].output_id, facts[j].input))
                return names[j];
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

// What the options ask that cannot be done together, or not for these names.
static const char *options_refusal(int count, name_char **names, bool key_argument) {
    if (options.encrypt && options.decrypt)
        return "-e and -d ask for both directions";
    if (options.never_replace && options.always_replace)
        return "-n and -f ask never and always to replace";
    if (options.key_file != nullptr && key_argument)
        return "-k and a key argument give two keys";
    if (count == 0)
        return "no file is named";
    if (options.output != nullptr && count > 1 + key_argument)
        return "-o names the output of one input only";
    if (is_standard_stream(names[0]) && !options.encrypt && !options.decrypt)
        return "standard input as the input needs -e or -d";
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
    const char *why = options_refusal(count, names, key_argument);
    if (why != nullptr)
        return why;
    if (!several)
        return nullptr;
    const InputFacts *facts = facts_of(count, names);
    if (facts == nullptr)
        return "no memory for the command line";
    *named = output_among_inputs(count, names, facts);
    if (*named != nullptr)
        return "an input that another file's output would replace";
    *named = output_of_two(count, facts);
    if (*named != nullptr)
        return "the output of two of the inputs, which would replace each other";
    return nullptr;
}
