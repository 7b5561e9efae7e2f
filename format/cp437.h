// Code page 437, the log's character set, as UTF-8: bytes 00h to 7Fh are
// ASCII and stand for themselves, bytes 80h to FFh become the two or three
// bytes of the character the code page shows for them. A fixed table, no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelog {

// The UTF-8 of one byte: `length` (1 to 3) bytes of `bytes`, the rest 0.
struct Cp437Utf8 {
  std::uint8_t length;
  char bytes[3];
};

inline constexpr std::size_t kCp437MaxUtf8 = 3;

// The Unicode code point code page 437 shows for byte b.
std::uint32_t cp437_code_point(unsigned char b);

// The UTF-8 of byte b; cannot fail.
const Cp437Utf8& cp437_utf8(unsigned char b);

}  // namespace ravelog
