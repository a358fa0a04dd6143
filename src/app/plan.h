// Each input's plan, made once from the command line before any key is read:
// its output's name, its direction and its format. An input whose bytes the
// plan depends on (one to be opened as an age file, standard input whose
// format the command line leaves open) is opened and looked at here, once,
// and stays open for its turn; the bytes looked at are read again first
// then. The run walks the plans and asks nothing of a name again.
#pragma once

#include "../output/output_name.h"
#include "../report/cause.h"
#include "../system/platform.h"

enum Format { KMR_FORMAT, STRONG_FORMAT };

// The keys a file needs: the run's passphrase (or .kmr key), the recipients
// of -r and -R, or secret keys for a file made for public keys.
enum KeyKind { PASSPHRASE_KEY, RECIPIENT_KEYS, IDENTITY_KEYS };

// What the look at an input found that ends the input's run before any key:
// nothing, or a failed read or a file that does not read as an age file
// (status 3).
enum Found { LOOKED_FINE, LOOK_FAILED };

struct FilePlan {
    const name_char *in_name;
    name_char *out_name; // null when the output's name does not fit
    Direction direction;
    Format format;
    KeyKind keys;
    // Standard input that is neither asked for with -e, -d or -s nor an age
    // stream: the command line is refused.
    bool undecided;
    int fd;              // the input, when it is open before its turn; or -1
    unsigned char *kept; // the bytes the look read, read again first
    int kept_count, kept_at;
    Found found;
    SavedCause cause; // why, when something was found
};

// The plans of names[0..count-1]; null, with nothing noted, when there is no
// memory for them.
FilePlan *make_plans(int count, name_char *const *names);

// Opens the plan's input unless it is open: false, with the cause noted, when
// it cannot be opened.
bool open_planned_input(FilePlan *plan);

// The plan's input becomes the run's input, in_fd, for its turn; and back to
// the plan until then, as a person is asked about the files in turn.
void input_turn(FilePlan *plan);
void input_back(FilePlan *plan);
// Reads from the run's input as file_read does, the bytes the plan looked at
// first: the count, 0 at its end, -1 on a failure.
int input_file_read(unsigned char *bytes, int count);
