#include "format/decimal.h"

namespace ravelog {
namespace {

// Exactly four digits of a value under 10000.
void put_four(unsigned value, char* to) {
  decimal_pair(value / 100, to);
  decimal_pair(value % 100, to + 2);
}

// The digits of a value that fits 32 bits, in groups of four from the
// top: the record's numbers and offsets under 4 GiB, nearly all there are.
char* decimal_32(std::uint32_t value, char* to) {
  if (value < 10000) return decimal_small(value, to);
  if (value < 100000000) {
    to = decimal_small(value / 10000, to);
    put_four(value % 10000, to);
    return to + 4;
  }
  to = decimal_small(value / 100000000, to);
  std::uint32_t rest = value % 100000000;
  put_four(rest / 10000, to);
  put_four(rest % 10000, to + 4);
  return to + 8;
}

}  // namespace

char* decimal_wide(std::int64_t value, char* to) {
  // The magnitude as unsigned, so the most negative value has one too.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *to++ = '-';
    magnitude = ~magnitude + 1;
  }
  if (magnitude <= 0xFFFFFFFFu) return decimal_32(static_cast<std::uint32_t>(magnitude), to);
  std::size_t digits = 1;
  for (std::uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
  char* end = to + digits;
  for (char* d = end; d != to; magnitude /= 10) *--d = static_cast<char>('0' + magnitude % 10);
  return end;
}

}  // namespace ravelog
