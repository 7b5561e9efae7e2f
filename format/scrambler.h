// Reference: format/text_walk.h's restoring is held against it; the program sets its default key.
// The text scrambler: a symmetric XOR of a NUL-terminated text with a key
// whose bytes take part with bit 7 set. The same call scrambles and restores.
// The key's storage is written during the call (marked, then unmarked).
#pragma once

#include <cstddef>

namespace ravelog {

// Longest key the mark and unmark reach, in characters before the NUL.
inline constexpr std::size_t kScrambleKeyMaxChars = 65535;
// Size of the storage that holds the default key at load: 86 characters and
// a NUL.
inline constexpr std::size_t kScrambleDefaultKeyBytes = 87;

// The key used for a null or empty key (a setting; see settings_load). It
// must point at writable storage; at load it points at 86 printable 7-bit
// characters of this module's own.
extern char* scramble_default_key;

// Scrambles text into destination (copying it first; text unchanged), or in
// place when destination is null. Returns destination, or text. Cannot fail;
// afterwards every byte of the key used has bit 7 clear.
char* text_scramble(char* text, char* key, char* destination);

}  // namespace ravelog
