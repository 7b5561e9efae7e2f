// The text scrambler: a symmetric XOR of a NUL-terminated text with a key
// whose bytes take part with bit 7 set. The same call scrambles and restores.
// The key's storage is written during the call (marked, then unmarked).
#pragma once

#include <cstddef>

namespace ravelog {

// The key used for a null or empty key (a setting; see settings_load).
extern char* scramble_default_key;

// Scrambles text into destination (copying it first; text unchanged), or in
// place when destination is null. Returns destination, or text.
char* text_scramble(char* text, char* key, char* destination);

}  // namespace ravelog
