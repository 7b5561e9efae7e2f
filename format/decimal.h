// The program's decimals, in the lines of every form: the two characters of
// a byte from one table, and the decimal of any 64-bit value from it, the
// values under 10000 that nearly every record holds written in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ravelog {

// The two characters of every byte value b, tens first: '0' + b / 10 and
// '0' + b % 10. 0 to 99 are their two decimal digits; 100 to 255 run past
// '9' on purpose, as the text line's two-place date fields show them.
inline constexpr std::array<std::array<char, 2>, 256> kDigitPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (unsigned b = 0; b < 256; ++b)
    pairs[b] = {static_cast<char>('0' + b / 10), static_cast<char>('0' + b % 10)};
  return pairs;
}();

// The two characters of b (under 256) at to.
inline void decimal_pair(unsigned b, char* to) { std::memcpy(to, kDigitPairs[b].data(), 2); }

// The longest decimal: a minus and 19 digits.
inline constexpr std::size_t kMaxDecimalBytes = 20;

// The digits of v (under 10000), no leading zeros, at to; returns the end.
inline char* decimal_small(unsigned v, char* to) {
  if (v < 10) {
    *to = static_cast<char>('0' + v);
    return to + 1;
  }
  if (v >= 100) {
    unsigned high = v / 100;
    v %= 100;
    if (high < 10) {
      *to++ = static_cast<char>('0' + high);
    } else {
      decimal_pair(high, to);
      to += 2;
    }
  }
  decimal_pair(v, to);
  return to + 2;
}

// The decimal of any value, a minus first when it is negative, at to (no
// NUL); returns the end. Out of line: few values take it.
char* decimal_wide(std::int64_t value, char* to);

// The decimal of value, a minus first when it is negative, at to (no NUL);
// returns the end.
inline char* decimal_put(std::int64_t value, char* to) {
  if (value < 0 || value >= 10000) return decimal_wide(value, to);
  return decimal_small(static_cast<unsigned>(value), to);
}

}  // namespace ravelog
