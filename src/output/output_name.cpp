/*
 * Builds names by checking, removing or appending a four-character extension, and builds hidden
 * temporaries from the output's folder, a dot, its own name (or the fixed short middle) and a
 * decimal id and attempt. Each builder checks the whole length against the caller's buffer before
 * writing, so a name that does not fit leaves the buffer untouched. Only ASCII letters are lowered
 * when matching, so the extension constants must be lowercase.
 */
#include "output_name.h"

// Every extension the names take has this length.
static const int EXT_LEN = sizeof ENC_EXT - 1;
// ends_with_extension and form_name use the single EXT_LEN for either extension, so the extensions
// must share one length.
static_assert(sizeof AGE_EXT - 1 == EXT_LEN, "one length for the extensions");

static name_char ascii_lower(name_char c) {
    // 32 is the gap between ASCII upper and lower case; any other character, non-ASCII included,
    // is compared unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<name_char>(c + 32) : c;
}

static long name_length(const name_char *name) {
    long length = 0;
    while (name[length] != 0)
        length++;
    return length;
}

static bool is_separator(name_char c) {
    for (const char *s = PATH_SEPARATORS; *s != 0; s++)
        if (c == static_cast<name_char>(*s))
            return true;
    return false;
}

// The extension must follow at least one other character of the file's own
// name: dir/.kmr is the bare name .kmr in a folder.
static bool ends_with_extension(const name_char *name, long length,
                                const char *extension = ENC_EXT) {
    // "dir/.kmr" is refused since name[3] is '/'; ".kmr" is refused since its length is not above
    // 4; "a.kmr" passes with 'a' before the dot.
    if (length <= EXT_LEN || is_separator(name[length - EXT_LEN - 1]))
        return false;
    for (int i = 0; i < EXT_LEN; i++)
        if (ascii_lower(name[length - EXT_LEN + i]) != static_cast<name_char>(extension[i]))
            return false;
    return true;
}

// Strips the extension (decrypt) or appends it.
static bool form_name(const name_char *in_name, long length, bool decrypt, name_char *out_name,
                      int out_size, const char *extension = ENC_EXT) {
    // Decrypting "a.kmr" (length 5) keeps 1 character and writes 1; encrypting "a.txt" keeps 5 and
    // writes 9, so out_size must be at least 10.
    long kept = decrypt ? length - EXT_LEN : length;
    long total = decrypt ? kept : length + EXT_LEN;
    // Equal is refused too, leaving room for the terminating zero.
    if (total >= out_size)
        return false;
    for (long i = 0; i < kept; i++)
        out_name[i] = in_name[i];
    for (long i = kept; i < total; i++)
        out_name[i] = static_cast<name_char>(extension[i - kept]);
    out_name[total] = 0;
    return true;
}

bool form_output_name(const name_char *in_name, name_char *out_name, int out_size,
                      Direction *direction) {
    long length = name_length(in_name);
    // The name alone picks the direction: an extension present means decrypt.
    bool decrypt = ends_with_extension(in_name, length);
    if (!form_name(in_name, length, decrypt, out_name, out_size))
        return false;
    *direction = decrypt ? DECRYPT : ENCRYPT;
    return true;
}

bool form_output_name_for(const name_char *in_name, name_char *out_name, int out_size,
                          Direction direction) {
    return form_output_name_with(in_name, out_name, out_size, direction, ENC_EXT);
}

bool form_output_name_with(const name_char *in_name, name_char *out_name, int out_size,
                           Direction direction, const char *extension) {
    long length = name_length(in_name);
    // Encrypting appends the extension even to a name that already ends in it.
    if (direction == DECRYPT && !ends_with_extension(in_name, length, extension))
        return false;
    return form_name(in_name, length, direction == DECRYPT, out_name, out_size, extension);
}

bool has_encrypted_extension(const name_char *name) {
    return ends_with_extension(name, name_length(name));
}

bool has_extension(const name_char *name, const char *extension) {
    return ends_with_extension(name, name_length(name), extension);
}

long folders_length(const name_char *name) {
    long start = name_length(name);
    // Stops just after the last separator, so "dir/a.txt" gives 4 and a name with none gives 0.
    while (start > 0 && !is_separator(name[start - 1]))
        start--;
    return start;
}

// Writes value in decimal, as Task Manager and ps show a process ID; returns
// the count of digits.
static long put_number(name_char *out, unsigned long value) {
    // Each byte of value needs at most three decimal digits; the do-while writes "0" for a zero
    // value.
    name_char digits[3 * sizeof value];
    long count = 0;
    do {
        digits[count++] = static_cast<name_char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (long i = 0; i < count; i++)
        out[i] = digits[count - 1 - i];
    return count;
}

// The hidden name's middle in its short form.
static const char SHORT_MIDDLE[] = "xaltep";

bool form_temp_name(const name_char *out_name, name_char *temp_name, int temp_size,
                    unsigned long id, unsigned attempt, bool short_form) {
    // Each number stays within the 3 * sizeof id digits put_number allows, and the rest holds the
    // dot and the dash.
    name_char suffix[2 * 3 * sizeof id + 3]; // ".", the id, "-", the attempt
    long suffix_len = 0;
    suffix[suffix_len++] = '.';
    suffix_len += put_number(suffix + suffix_len, id);
    suffix[suffix_len++] = '-';
    suffix_len += put_number(suffix + suffix_len, attempt);
    long length = name_length(out_name);
    long start = folders_length(out_name);
    // The short form always takes the six characters of SHORT_MIDDLE instead of the output's own
    // name.
    long middle_len = short_form ? static_cast<long>(sizeof SHORT_MIDDLE) - 1 : length - start;
    // "dir/a.txt" with id 42 and attempt 0 gives "dir/.a.txt.42-0": 4 + 1 + 5 + 5 = 15 characters,
    // so temp_size must be at least 16.
    if (start + 1 + middle_len + suffix_len >= temp_size)
        return false;
    long at = 0;
    for (long i = 0; i < start; i++)
        temp_name[at++] = out_name[i];
    temp_name[at++] = '.';
    for (long i = 0; i < middle_len; i++)
        temp_name[at++] =
            short_form ? static_cast<name_char>(SHORT_MIDDLE[i]) : out_name[start + i];
    for (long i = 0; i < suffix_len; i++)
        temp_name[at++] = suffix[i];
    temp_name[at] = 0;
    return true;
}
