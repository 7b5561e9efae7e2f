// What every fuzz target needs: a check that stops the run where the fuzzer
// sees it, and a NUL-terminated copy of input bytes in storage exactly as
// large as they are, so the sanitizers catch a read one byte too far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ravelog {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline std::unique_ptr<char[]> text_copy(const std::uint8_t* bytes, std::size_t n) {
  auto copy = std::make_unique<char[]>(n + 1);
  if (n > 0) std::memcpy(copy.get(), bytes, n);
  copy[n] = '\0';
  return copy;
}

}  // namespace ravelog
