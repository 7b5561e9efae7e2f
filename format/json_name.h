// A name (a path as typed, its bytes as the host hands them over) as a JSON
// string: UTF-8 as it is; a byte that is no part of a UTF-8 character as the
// character code page 437 shows for it, the character set of the systems
// such names come from; quotes, backslashes and control bytes escaped. No
// state.
#pragma once

#include <cstddef>

namespace ravelog {

// Room for the longest name of 128 bytes as a JSON string: every byte a
// six-byte escape, and the quotes.
inline constexpr std::size_t kJsonNameBytes = 6 * 128 + 2;

// Writes name (NUL-terminated, at most 128 bytes) quoted at to; returns the
// count written (no NUL).
std::size_t json_name(const char* name, char* to);

}  // namespace ravelog
