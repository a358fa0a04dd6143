// The key line reader: the input's first byte picks the buffer's size, the
// rest is what a pipe carries. Each line read is the model's: up to a line
// feed, a carriage return right before it dropped, cut to the buffer with
// the rest of the line dropped; a line that the input's end cuts fills the
// buffer's length, zeros after it.
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/line_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 60000)
        return 0;
    const int capacity = 1 + data[0] % 40;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    int ends[2];
    FUZZ_CHECK(pipe(ends) == 0);
    FUZZ_CHECK(write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    close(ends[1]);
    // The model reads the text with every CR LF a LF.
    std::string model;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            model += text[i];
    LineReader reader = line_reader(ends[0]);
    size_t at = 0;
    for (;;) {
        char buffer[41];
        memset(buffer, 0, sizeof buffer);
        const int length = read_line(&reader, buffer, capacity);
        if (at >= model.size() && capacity > 1) {
            FUZZ_CHECK(length == -1);
            break;
        }
        const size_t newline = model.find('\n', at);
        const size_t line_end = newline == std::string::npos ? model.size() : newline;
        const std::string line = model.substr(at, line_end - at);
        const size_t room = static_cast<size_t>(capacity - 1);
        if (line.size() + (newline != std::string::npos) <= room && newline != std::string::npos) {
            FUZZ_CHECK(length == static_cast<int>(line.size()));
            FUZZ_CHECK(memcmp(buffer, line.data(), line.size()) == 0 && buffer[length] == 0);
        } else {
            FUZZ_CHECK(length == capacity - 1);
            const size_t kept = line.size() < room ? line.size() : room;
            FUZZ_CHECK(memcmp(buffer, line.data(), kept) == 0);
        }
        FUZZ_CHECK(reader.read_error == 0);
        if (capacity == 1 || newline == std::string::npos)
            break;
        at = newline + 1;
    }
    close(ends[0]);
    return 0;
}
