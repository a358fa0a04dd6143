#include "plan.h"

#include <cstdlib>
#include <cstring>

#include "../console/console.h"
#include "options.h"
#include "plan_input.h"

// The output's name as the plan keeps it, in memory of its own length: a
// wildcard may give thousands of inputs.
static name_char *kept_name(const name_char *name) {
    size_t length = 0;
    while (name[length] != 0)
        length++;
    name_char *kept = static_cast<name_char *>(malloc((length + 1) * sizeof *kept));
    if (kept != nullptr)
        memcpy(kept, name, (length + 1) * sizeof *kept);
    return kept;
}

static bool fits_buffer(const name_char *name) {
    int length = 0;
    while (name[length] != 0)
        if (++length >= NAME_BUF_SIZE)
            return false;
    return true;
}

// The output's name: as -o gives it; standard output for standard input;
// else the input's with the format's extension added or removed. False only
// when there is no memory; a name that does not fit stays null.
static bool name_output(FilePlan *plan, bool standard) {
    static name_char formed[NAME_BUF_SIZE];
    const name_char *name = options.output != nullptr ? options.output : plan->in_name;
    if (options.output == nullptr && !standard) {
        const char *extension = plan->format == STRONG_FORMAT ? AGE_EXT : ENC_EXT;
        if (!form_output_name_with(plan->in_name, formed, NAME_BUF_SIZE, plan->direction,
                                   extension))
            return true;
        name = formed;
    }
    if (!fits_buffer(name))
        return true;
    plan->out_name = kept_name(name);
    return plan->out_name != nullptr;
}

// A name ending in ".age" is the strong format's and is decrypted, unless -e
// asks to encrypt it. Standard input is what the options ask for, or else
// what its first bytes say: an age stream is decrypted, with or without -s.
// -s names the format of what -e, -d, -o or - ask for; by the name's rule
// only of what is encrypted.
static bool plan_file(FilePlan *plan, const name_char *name) {
    plan->in_name = name;
    plan->fd = -1;
    const bool standard = is_standard_stream(name);
    const bool age_name = !standard && has_extension(name, AGE_EXT);
    // Standard input at a terminal is typing, which no age stream is: it is
    // not read before its turn.
    const bool looked_at =
        standard && !options.encrypt && !(options.decrypt && options.strong) && !key_is_typed();
    bool age_stream = false;
    if (looked_at && !look_at_beginning(plan, &age_stream))
        return name_output(plan, standard); // a read error at its turn
    Direction by_name = standard   ? (age_stream ? DECRYPT : ENCRYPT)
                        : age_name ? DECRYPT
                                   : (has_encrypted_extension(name) ? DECRYPT : ENCRYPT);
    plan->direction = options.encrypt ? ENCRYPT : options.decrypt ? DECRYPT : by_name;
    plan->undecided =
        standard && !options.encrypt && !options.decrypt && !options.strong && !age_stream;
    const bool asked = options.encrypt || options.decrypt || options.output != nullptr || standard;
    const bool strong = age_stream || (age_name && plan->direction == DECRYPT) ||
                        (options.strong && (asked || plan->direction == ENCRYPT));
    plan->format = strong ? STRONG_FORMAT : KMR_FORMAT;
    plan->keys = strong && plan->direction == ENCRYPT && options.recipients ? RECIPIENT_KEYS
                                                                            : PASSPHRASE_KEY;
    if (strong && plan->direction == DECRYPT && !plan->undecided)
        judge_header(plan);
    return name_output(plan, standard);
}

FilePlan *make_plans(int count, name_char *const *names) {
    FilePlan *plans = static_cast<FilePlan *>(calloc(static_cast<size_t>(count), sizeof *plans));
    for (int i = 0; plans != nullptr && i < count; i++)
        if (!plan_file(&plans[i], names[i]))
            return nullptr;
    return plans;
}
