// The output's name, formed from the input's, and the names of hidden
// temporaries beside it.
#pragma once

#include "../system/platform.h"

constexpr const char ENC_EXT[] = ".kmr";
// The strong format's files.
constexpr const char AGE_EXT[] = ".age";

enum Direction { ENCRYPT, DECRYPT };

// Forms the output name from the input name: ".kmr" (any ASCII case) removed
// for decryption, appended otherwise, and sets the direction. False, with
// nothing written, when the name does not fit out_size (terminating zero
// included).
bool form_output_name(const name_char *in_name, name_char *out_name, int out_size,
                      Direction *direction);
// The output name for a direction asked for, whatever the name says: ".kmr"
// appended to encrypt, removed to decrypt. False when it does not fit, or
// there is no ".kmr" to remove.
bool form_output_name_for(const name_char *in_name, name_char *out_name, int out_size,
                          Direction direction);
// Whether the name ends in ".kmr", in any ASCII case, after another character.
bool has_encrypted_extension(const name_char *name);
// The same for another extension of four characters, such as AGE_EXT.
bool has_extension(const name_char *name, const char *extension);
// form_output_name_for with that extension in place of ".kmr".
bool form_output_name_with(const name_char *in_name, name_char *out_name, int out_size,
                           Direction direction, const char *extension);

// The length of the folders before a file's own name in a path, their
// separators included: 4 for "dir/a.txt", 0 for "a.txt".
long folders_length(const name_char *name);

// Forms the name of a hidden file beside the output, for a temporary: the
// output's folder, a dot, the output's own name and ".id-attempt" in decimal;
// in the short form "xaltep" stands for the output's own name, for a folder
// where the long form does not fit. False when it does not fit temp_size
// (terminating zero included).
bool form_temp_name(const name_char *out_name, name_char *temp_name, int temp_size,
                    unsigned long id, unsigned attempt, bool short_form);
