// The scrambler over arbitrary texts and keys. The first byte chooses the
// key (null, empty, or from the input) and whether a destination is given;
// the second is the key's length; the key's bytes follow, then the text.
// Every result is checked against the XOR rule, the round trip must give
// the text back up to the first NUL the scrambling produced, and every key
// must have bit 7 clear afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "format/scrambler.h"
#include "fuzz/fuzz_support.h"

namespace ravelog {
namespace {

// Every byte the key had before its terminator, with bit 7 cleared; a byte
// of 80h thus becomes NUL and shortens the key for the next call.
void check_key_unmarked(const char* key, const char* before, std::size_t length) {
  for (std::size_t j = 0; j < length; ++j) check(key[j] == static_cast<char>(before[j] & 0x7F));
}

void run(const std::uint8_t* data, std::size_t size) {
  std::uint8_t flags = size > 0 ? data[0] : 0;
  std::size_t key_size = size > 1 ? data[1] : 0;
  std::size_t at = size < 2 ? size : 2;
  if (key_size > size - at) key_size = size - at;
  auto key = text_copy(data + at, key_size);
  auto text = text_copy(data + at + key_size, size - at - key_size);
  std::size_t length = std::strlen(text.get());

  std::unique_ptr<char[]> empty = text_copy(nullptr, 0);
  char* key_used = nullptr;  // null: the default key
  switch (flags & 3) {
    case 0: key_used = nullptr; break;
    case 1: key_used = empty.get(); break;
    default: key_used = key.get(); break;
  }
  bool with_destination = (flags & 4) != 0;

  // The key as it takes part: the default one for null or empty, bit 7 set.
  char* chosen = (key_used == nullptr || key_used[0] == '\0') ? scramble_default_key
                                                           : key_used;
  std::size_t key_length = std::strlen(chosen);
  check(key_length > 0);
  auto before = text_copy(reinterpret_cast<const std::uint8_t*>(chosen), key_length);
  auto marked = text_copy(reinterpret_cast<const std::uint8_t*>(chosen), key_length);
  for (std::size_t j = 0; j < key_length; ++j) marked[j] = static_cast<char>(marked[j] | 0x80);

  auto source = text_copy(reinterpret_cast<const std::uint8_t*>(text.get()), length);
  std::unique_ptr<char[]> destination;
  char* work = source.get();
  if (with_destination) {
    destination = std::make_unique<char[]>(length + 1);
    work = destination.get();
  }
  char* result = text_scramble(source.get(), key_used, destination.get());
  check(result == work);
  check_key_unmarked(chosen, before.get(), key_length);
  if (with_destination) check(std::memcmp(source.get(), text.get(), length + 1) == 0);
  for (std::size_t i = 0; i < length; ++i) {
    check(work[i] == static_cast<char>(text[i] ^ marked[i % key_length]));
  }
  check(work[length] == '\0');

  // Restoring in place with the same key reaches only the first NUL the
  // scrambling made. The key's storage gets back the bytes it had, since
  // the first call may have changed them.
  std::memcpy(chosen, before.get(), key_length);
  auto scrambled = text_copy(reinterpret_cast<const std::uint8_t*>(work), length);
  std::size_t reach = std::strlen(work);
  check(text_scramble(work, key_used, nullptr) == work);
  check_key_unmarked(chosen, before.get(), key_length);
  check(std::memcmp(work, text.get(), reach) == 0);
  check(std::memcmp(work + reach, scrambled.get() + reach, length - reach) == 0);
}

}  // namespace
}  // namespace ravelog

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravelog::run(data, size);
  return 0;
}
