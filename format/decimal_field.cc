#include "format/decimal_field.h"

#include <cstddef>

namespace ravelog {
namespace {

FieldFormatter formatter = {0x20};

// A sign and the 19 digits of 2^63: the longest number text of any 64-bit
// value. Its length is counted, so it needs no terminator.
constexpr std::size_t kScratchBytes = 20;

// The magnitude arrives already negated in unsigned arithmetic, so the most
// negative value of each width converts without overflow.
char* field_build(bool negative, std::uint64_t magnitude, std::uint16_t width,
                  char* destination) {
  char scratch[kScratchBytes];
  std::size_t n = 0;
  do {
    scratch[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) scratch[n++] = '-';

  std::size_t out = 0;
  if (n > width) {
    while (out < width) destination[out++] = '*';
  } else {
    const char fill = static_cast<char>(formatter.fill);
    while (out < width - n) destination[out++] = fill;
    while (n > 0) destination[out++] = scratch[--n];
  }
  destination[out] = '\0';
  return destination;
}

}  // namespace

std::int16_t fmt_set_fill(std::int16_t fill) {
  const std::int16_t previous = formatter.fill;
  if (fill != kFillQuery) formatter.fill = static_cast<std::uint8_t>(fill & 0xFF);
  return previous;
}

char* fmt_int(std::int16_t value, std::uint16_t width, char* destination) {
  const bool negative = value < 0;
  const auto bits = static_cast<std::uint16_t>(value);
  const auto magnitude = static_cast<std::uint16_t>(negative ? 0u - bits : bits);
  return field_build(negative, magnitude, width, destination);
}

char* fmt_long(std::int64_t value, std::uint16_t width, char* destination) {
  const bool negative = value < 0;
  const auto bits = static_cast<std::uint64_t>(value);
  return field_build(negative, negative ? 0u - bits : bits, width, destination);
}

char* fmt_long_whole(std::int64_t value, std::uint16_t width, char* destination) {
  std::uint16_t needed = value < 0 ? 2 : 1;
  for (std::int64_t rest = value / 10; rest != 0; rest /= 10) ++needed;
  return fmt_long(value, width > needed ? width : needed, destination);
}

}  // namespace ravelog
