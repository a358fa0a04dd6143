#include "../system/platform.h"
#include "screen.h"

static FILE *message_stream = nullptr;

FILE *messages() {
    return message_stream != nullptr ? message_stream : stdout;
}

void messages_to_standard_error() {
    message_stream = stderr;
}

FILE *to_person() {
    static FILE *terminal = nullptr;
    if (output_is_terminal())
        return stdout;
    if (terminal == nullptr)
        terminal = fopen(TERMINAL_DEVICE, "w");
    return terminal != nullptr ? terminal : stdout;
}
