// Little-endian 16-bit words, as the log's records and DOS's structures
// store them: the low byte first.
#pragma once

#include <cstdint>

namespace ravelog {

// The word in the two bytes at `at`.
constexpr std::uint16_t le_word_at(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

}  // namespace ravelog
