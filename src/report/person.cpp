#include "../system/platform.h"
#include "screen.h"

FILE *to_person() {
    static FILE *terminal = nullptr;
    if (output_is_terminal())
        return stdout;
    if (terminal == nullptr)
        terminal = fopen(TERMINAL_DEVICE, "w");
    return terminal != nullptr ? terminal : stdout;
}
