#include "../system/platform.h"
#include "screen.h"

static FILE *message_stream = nullptr;

FILE *messages() {
    return message_stream != nullptr ? message_stream : stdout;
}

void messages_to_standard_error() {
    message_stream = stderr;
}

// Without a terminal of its own to write to (a terminal that is not the
// session's, as after setsid), the person's lines go with the messages: never
// into standard output once it carries the transformed bytes.
FILE *to_person() {
    static FILE *terminal = nullptr;
    if (output_is_terminal())
        return stdout;
    if (terminal == nullptr)
        terminal = fopen(TERMINAL_DEVICE, "w");
    return terminal != nullptr ? terminal : messages();
}
