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

// What a stored number may leave past its end: the bytes that follow it
// are written over them.
inline constexpr std::size_t kDecimalScratchBytes = 3;

// The decimal of a value under 10000, no leading zeros: its digits from the
// first byte on (the rest 0), and their count. Eight bytes, so an entry is
// found by its index alone.
struct SmallDecimal {
  char digits[4];
  std::uint32_t length;
};

// Every value under 10000: the record's numbers, each a single load.
inline constexpr std::array<SmallDecimal, 10000> kSmallDecimals = [] {
  std::array<SmallDecimal, 10000> table{};
  for (unsigned v = 0; v < 10000; ++v) {
    char reversed[4] = {};
    std::uint32_t length = 0;
    for (unsigned rest = v; length == 0 || rest != 0; rest /= 10)
      reversed[length++] = static_cast<char>('0' + rest % 10);
    for (unsigned i = 0; i < length; ++i) table[v].digits[i] = reversed[length - 1 - i];
    table[v].length = length;
  }
  return table;
}();

// The digits of v (under 10000), no leading zeros, at to; returns the end.
// Up to kDecimalScratchBytes past the end are scratch.
inline char* decimal_small(unsigned v, char* to) {
  std::memcpy(to, kSmallDecimals[v].digits, 4);
  return to + kSmallDecimals[v].length;
}

// The decimal of any value, a minus first when it is negative, at to (no
// NUL); returns the end. Up to kDecimalScratchBytes past the end are
// scratch. Out of line: few values take it.
char* decimal_wide(std::int64_t value, char* to);

// The four digits of v (under 10000), leading zeros kept, at to.
inline void decimal_four(std::uint32_t v, char* to) {
  decimal_pair(v / 100, to);
  decimal_pair(v % 100, to + 2);
}

// The decimal of value, a minus first when it is negative, at to (no NUL);
// returns the end. Up to kDecimalScratchBytes past the end are scratch.
// The values a record holds (under 10000) and the offsets of a log under
// 1 TB are written in place.
inline char* decimal_put(std::int64_t value, char* to) {
  const auto magnitude = static_cast<std::uint64_t>(value);
  if (magnitude < 10000) return decimal_small(static_cast<unsigned>(magnitude), to);
  if (magnitude < 100000000) {
    const auto v = static_cast<std::uint32_t>(magnitude);
    to = decimal_small(v / 10000, to);
    decimal_four(v % 10000, to);
    return to + 4;
  }
  if (magnitude < 1000000000000) {
    const auto low = static_cast<std::uint32_t>(magnitude % 100000000);
    to = decimal_small(static_cast<unsigned>(magnitude / 100000000), to);
    decimal_four(low / 10000, to);
    decimal_four(low % 10000, to + 4);
    return to + 8;
  }
  return decimal_wide(value, to);
}

}  // namespace ravelog
