// The two characters of every byte value b, tens first: '0' + b / 10 and
// '0' + b % 10. 0 to 99 are their two decimal digits; 100 to 255 run past
// '9' on purpose, as the dates' two-place fields show them.
#pragma once

#include <array>

namespace ravelog {

inline constexpr std::array<std::array<char, 2>, 256> kDigitPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (unsigned b = 0; b < 256; ++b)
    pairs[b] = {static_cast<char>('0' + b / 10), static_cast<char>('0' + b % 10)};
  return pairs;
}();

}  // namespace ravelog
