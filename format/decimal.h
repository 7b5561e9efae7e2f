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

// The digits of every value under 100, no leading zero, and their count:
// bytes 0 and 1 the digits (the second 0 for one digit), byte 3 the count.
inline constexpr std::array<std::array<char, 4>, 100> kSmallDecimals = [] {
  std::array<std::array<char, 4>, 100> table{};
  for (unsigned v = 0; v < 100; ++v) {
    if (v < 10) {
      table[v] = {static_cast<char>('0' + v), 0, 0, 1};
    } else {
      table[v] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0, 2};
    }
  }
  return table;
}();

// The digits of v (under 100), no leading zero, at to; returns the end.
// Both bytes are stored, so one byte past the end is scratch.
inline char* decimal_under_100(unsigned v, char* to) {
  std::memcpy(to, kSmallDecimals[v].data(), 2);
  return to + kSmallDecimals[v][3];
}

// The digits of v (under 10000), no leading zeros, at to; returns the end.
// One byte past the end is scratch.
inline char* decimal_small(unsigned v, char* to) {
  if (v < 100) return decimal_under_100(v, to);
  to = decimal_under_100(v / 100, to);
  decimal_pair(v % 100, to);
  return to + 2;
}

// The decimal of any value, a minus first when it is negative, at to (no
// NUL); returns the end. Out of line: few values take it.
char* decimal_wide(std::int64_t value, char* to);

// The decimal of value, a minus first when it is negative, at to (no NUL);
// returns the end. One byte past the end is scratch. The values a record
// holds (under 10000) and the offsets of a log under 100 MB are written in
// place.
inline char* decimal_put(std::int64_t value, char* to) {
  const auto magnitude = static_cast<std::uint64_t>(value);
  if (magnitude < 10000) return decimal_small(static_cast<unsigned>(magnitude), to);
  if (magnitude < 100000000) {
    const auto v = static_cast<std::uint32_t>(magnitude);
    const std::uint32_t low = v % 10000;
    to = decimal_small(v / 10000, to);
    decimal_pair(low / 100, to);
    decimal_pair(low % 100, to + 2);
    return to + 4;
  }
  return decimal_wide(value, to);
}

}  // namespace ravelog
