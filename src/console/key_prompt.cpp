#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../cipher/cipher.h"
#include "../report/cause.h"
#include "../report/screen.h"
#include "../system/code_page.h"
#include "console.h"
#include "console_platform.h"
#include "line_reader.h"

// The lines typed or piped at the prompt and the answers: one reader of the
// key's descriptor for the run, so that a byte looked at after a carriage
// return waits for the next line.
static LineReader prompt_reader = line_reader(0);

int read_key_line(char *buffer, int capacity) {
    prompt_reader.fd = key_fd;
    return read_line(&prompt_reader, buffer, capacity);
}

// The failed read of a line, if any, as the cause of what fails with it.
static void note_read_error(const LineReader &reader, FailedFile file) {
    if (reader.read_error == 0)
        return;
    errno = reader.read_error;
    note_cause(file);
}

// Whether a piped key's prompt is shown: not when the run is to be quiet.
static bool piped_prompt_shown = true;

// A typed key's lines go to the person at the terminal; a piped key's prompt
// stays with the messages, on standard output where scripts have always
// found it, or nowhere.
static FILE *prompt_stream() {
    if (key_is_typed())
        return to_person();
    return piped_prompt_shown ? messages() : nullptr;
}

static void tell(const char *line) {
    FILE *stream = prompt_stream();
    if (stream == nullptr)
        return;
    fputs(line, stream);
    fflush(stream);
}

// Prints prompt, then reads a line into buffer (KEY_BUF_SIZE bytes) unseen.
static int read_hidden_line(const char *prompt, char *buffer) {
    FILE *stream = prompt_stream();
    tell(prompt);
    int saved = console_get_attributes();
    // Echo and the interrupt handling are set up around both colour changes,
    // so an interrupt at any point of the prompt finds the console restorable.
    bool echo_off = hidden_input_begin(saved, stream != nullptr ? fileno(stream) : -1, prompt);
    console_set_foreground(remembered_background & 0xF);
    int length = read_key_line(buffer, KEY_BUF_SIZE);
    console_set_foreground(saved & 0xF);
    hidden_input_end();
    if (echo_off)
        tell("\n"); // the Enter key was not echoed
    note_read_error(prompt_reader, THE_KEY);
    return length;
}

int read_key_file(int fd) {
    LineReader reader = line_reader(fd);
    int length = read_line(&reader, reinterpret_cast<char *>(key_buf), KEY_BUF_SIZE);
    note_read_error(reader, INPUT_FILE);
    return length;
}

static const int KEY_TRIES = 3;

// The second line is read into data_buf, free until the working key is made,
// and wiped once compared. A try that fails leaves key_buf wiped: the next
// line must not end in bytes of an earlier one. A person who typed an empty
// line is told and asked again; a piped empty line, and a key the code page
// refused, are the key error at once.
int prompt_hidden_key(bool twice, bool quiet) {
    piped_prompt_shown = !quiet;
    for (int tries = 0; tries < KEY_TRIES; tries++) {
        int key_len = read_hidden_line("Enter the key: ", reinterpret_cast<char *>(key_buf));
        if (key_len == 0 && key_is_typed() && refused_code_page() == 0) {
            tell("The key is empty.\n");
            continue;
        }
        if (!twice || key_len < 1)
            return key_len;
        char *again = reinterpret_cast<char *>(data_buf);
        int again_len = read_hidden_line("Enter the key again: ", again);
        bool same =
            again_len == key_len && memcmp(again, key_buf, static_cast<size_t>(key_len)) == 0;
        wipe(data_buf, KEY_BUF_SIZE);
        if (same)
            return key_len;
        wipe(key_buf, KEY_BUF_SIZE);
        tell("The keys differ.\n");
        if (again_len < 0)
            return again_len; // the end of input or a failed read: no line can follow
    }
    return 0;
}

int ask_key_again(const char *why, unsigned char *buffer) {
    tell(why);
    hidden_input_discard(); // typed before the prompt: not the next try
    return read_hidden_line("Enter the key: ", reinterpret_cast<char *>(buffer));
}

// Only a whole line counts: an answer cut off by the end of input is no, and
// so is one with a zero byte in it ("y" and a NUL).
bool answer_is_yes() {
    char answer[8] = {};
    int length = read_key_line(answer, sizeof answer);
    if (length < 1 || length > 3 || memchr(answer, '\0', static_cast<size_t>(length)) != nullptr)
        return false;
    for (int i = 0; i < length; i++)
        if (answer[i] >= 'A' && answer[i] <= 'Z')
            answer[i] = static_cast<char>(answer[i] + 32);
    return strcmp(answer, "y") == 0 || strcmp(answer, "yes") == 0;
}
