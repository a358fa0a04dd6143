// The X25519 stanza: the file key wrapped for a public key, and unwrapped
// with its secret key.
#pragma once

// Wraps the file key for recipient (a public key, 32 bytes): a new
// ephemeral share and the body into share and body. False, with the cause
// noted, when the random source or the library fails or the public key
// gives no shared secret.
bool x25519_wrap(const unsigned char *recipient, unsigned char *share, unsigned char *body);
