// The stanza types this program knows, each behind the same few functions in
// a file of its own: the header's reader and writer handle the grammar and
// the rules across stanzas, a type its own arguments and body. A new type is
// its file, its line below and its entry in STANZA_TYPES.
#pragma once

#include <cstddef>

#include "age.h"
#include "damage.h"

// Room for a stanza's arguments after its type's name, as a type writes
// them, with the terminating zero.
constexpr int STANZA_ARGUMENTS_SIZE = 64;
// The arguments after the type's name the reader keeps: a type checks their
// count before it looks at them.
constexpr int STANZA_ARGUMENTS_KEPT = 3;

struct StanzaType {
    // The stanza line's first argument.
    const char *name;
    // A passphrase's stanza, which must be the header's only one: its body's
    // length is checked with that rule, once the header is read through.
    bool alone;
    // Reads the arguments after the name (count of them, the first
    // STANZA_ARGUMENTS_KEPT kept): false when the type refuses them, with the
    // header refused.
    bool (*take_arguments)(const char *const *arguments, const int *lengths, int count);
    // Keeps the body of the stanza whose arguments it took last, the file key
    // sealed: BODY_SIZE bytes.
    void (*take_body)(const unsigned char *body);
    // Wraps secrets.file_key for key (length bytes): the arguments after the
    // name as zero-terminated text into arguments, the sealed file key
    // (BODY_SIZE bytes) into body. False, with the cause noted, when the
    // random source or the library fails or the key is not usable.
    bool (*wrap)(const unsigned char *key, size_t length, char *arguments, unsigned char *body);
    // Tries key on every stanza of the type read: AGE_OK with the file key in
    // secrets.file_key, AGE_KEY_ERROR (no cause noted) when none opens;
    // otherwise a failure with its cause noted.
    AgeResult (*unwrap)(const unsigned char *key, size_t length);
};

// scrypt: the salt and the work factor, wrapped with a passphrase.
extern const StanzaType SCRYPT_STANZA;
// X25519: the ephemeral share, wrapped for a public key (AGE_KEY_SIZE
// bytes) and unwrapped with a secret key's scalar.
extern const StanzaType X25519_STANZA;

// The types a header is read with; a stanza of any other type is skipped.
constexpr const StanzaType *STANZA_TYPES[] = {&SCRYPT_STANZA, &X25519_STANZA};

// Refuses the header header_read is reading, with the cause noted: false.
bool refuse_header(const char *phrase = NOT_AGE);
