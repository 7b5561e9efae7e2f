// Date pictures over arbitrary pictures and values. The first six bytes are
// a year, a month and a day (little-endian words); the rest, cut at its
// first NUL, is the picture. Besides the sanitizers' checks, the stored
// picture must be the input's first 255 characters, and no date may run
// longer than the picture by more than five characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "format/date_picture.h"
#include "fuzz/fuzz_support.h"

namespace ravelog {
namespace {

std::uint16_t word_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::uint16_t lo = at < size ? data[at] : 0;
  std::uint16_t hi = at + 1 < size ? data[at + 1] : 0;
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void run(const std::uint8_t* data, std::size_t size) {
  std::size_t head = size < 6 ? size : 6;
  std::size_t text_size = size - head;
  // Exactly as large as the text, so a read past its NUL is caught.
  auto picture = std::make_unique<char[]>(text_size + 1);
  std::memcpy(picture.get(), data + head, text_size);
  picture[text_size] = '\0';
  date_set_picture(picture.get());

  auto stored = std::make_unique<char[]>(kPictureBytes);
  check(date_get_picture(stored.get()) == stored.get());
  std::size_t expected = std::strlen(picture.get());
  if (expected > kPictureBytes - 1) expected = kPictureBytes - 1;
  check(std::strlen(stored.get()) == expected);
  check(std::memcmp(stored.get(), picture.get(), expected) == 0);

  // The values of the input, and the ones at the edges of every rule.
  const std::uint16_t values[][3] = {
      {word_at(data, size, 0), word_at(data, size, 2), word_at(data, size, 4)},
      {0, 0, 0},
      {65535, 65535, 65535},
      {1996, 12, 31},
      {9999, 9, 111},
  };
  auto out = std::make_unique<char[]>(kDateTextBytes);
  for (const auto& v : values) {
    std::memset(out.get(), 0x55, kDateTextBytes);
    check(date_format(v[0], v[1], v[2], out.get()) == out.get());
    const void* end = std::memchr(out.get(), '\0', kDateTextBytes);
    check(end != nullptr);
    check(std::strlen(out.get()) <= expected + 5);
  }
}

}  // namespace
}  // namespace ravelog

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravelog::run(data, size);
  return 0;
}
