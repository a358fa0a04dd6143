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

const char KEY_TOO_LONG[] = "the key is longer than 65,536 bytes";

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

// Prints prompt, then reads a line into buffer (KEY_LINE_MAX bytes) unseen.
static LineRead read_hidden_line(const char *prompt, unsigned char *buffer) {
    FILE *stream = prompt_stream();
    tell(prompt);
    int saved = console_get_attributes();
    // Echo and the interrupt handling are set up around both colour changes,
    // so an interrupt at any point of the prompt finds the console restorable.
    bool echo_off = hidden_input_begin(saved, stream != nullptr ? fileno(stream) : -1, prompt);
    console_set_foreground(remembered_background & 0xF);
    prompt_reader.fd = key_fd;
    LineRead line = read_whole_line(&prompt_reader, buffer, KEY_LINE_MAX);
    console_set_foreground(saved & 0xF);
    hidden_input_end();
    if (echo_off)
        tell("\n"); // the Enter key was not echoed
    note_read_error(prompt_reader, THE_KEY);
    return line;
}

// Byte i of the .kmr key a line gives by the key rules: zeros after it.
static unsigned char kmr_byte(const unsigned char *line, const LineRead &read, int i) {
    return i < read.length ? line[i] : 0;
}

// Two lines are the same key when each format of the run takes the same
// from both: the passphrase is the whole line, the .kmr key the line by the
// key rules.
static bool same_key(const LineRead &first, const unsigned char *again_bytes, const LineRead &again,
                     KeyUse use) {
    if (use.strong && (again.length != first.length || again.cut != first.cut ||
                       memcmp(again_bytes, key_line, static_cast<size_t>(first.length)) != 0))
        return false;
    if (!use.kmr)
        return true;
    const int length = key_rule_length(first, WORKING_KEY_LEN);
    if (key_rule_length(again, WORKING_KEY_LEN) != length)
        return false;
    for (int i = 0; i < length; i++)
        if (kmr_byte(key_line, first, i) != kmr_byte(again_bytes, again, i))
            return false;
    return true;
}

static const int KEY_TRIES = 3;

// The line is read into key_line, the second into data_buf, free until the
// working key is made, and wiped once compared. A try that fails leaves
// key_line wiped. A person who typed an empty line is told and asked again;
// a piped empty line, and a key the code page refused, are the key error at
// once.
LineRead prompt_hidden_key(bool twice, bool quiet, KeyUse use) {
    static_assert(sizeof data_buf >= KEY_LINE_MAX, "the second line fits data_buf");
    piped_prompt_shown = !quiet;
    for (int tries = 0; tries < KEY_TRIES; tries++) {
        LineRead key = read_hidden_line("Enter the key: ", key_line);
        if (key.length == 0 && key_is_typed() && refused_code_page() == 0) {
            tell("The key is empty.\n");
            continue;
        }
        if (!twice || key.length < 1)
            return key;
        LineRead again = read_hidden_line("Enter the key again: ", data_buf);
        bool same = same_key(key, data_buf, again, use);
        wipe(data_buf, sizeof data_buf);
        if (same)
            return key;
        wipe(key_line, sizeof key_line);
        tell("The keys differ.\n");
        if (again.length < 0)
            return again; // the end of input or a failed read: no line can follow
    }
    return LineRead{0, true, false};
}

int ask_key_again(const char *why, unsigned char *buffer) {
    tell(why);
    hidden_input_discard(); // typed before the prompt: not the next try
    LineRead line = read_hidden_line("Enter the key: ", buffer);
    if (line.cut) {
        note_cause(THE_KEY, KEY_TOO_LONG);
        return -1;
    }
    return line.length;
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
