// Little-endian 16-bit words, as the log's records store them: the low byte
// first. The program's one word reader: the scan and the line builders take
// every number of a record through it.
#pragma once

#include <cstdint>

namespace ravelog {

// The word in the two bytes at `at`.
constexpr std::uint16_t le_word_at(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

}  // namespace ravelog
