#include "format/scrambler.h"

#include <array>
#include <cstring>

namespace ravelog {
namespace {

constexpr char kDefaultKeyText[] =
    "Ravelog keeps its default scrambling key here; 7-bit text only: Qx4!Vt8#Wm2%Zp6&Hk0*Jd";
static_assert(sizeof kDefaultKeyText == kScrambleDefaultKeyBytes);

// Printable 7-bit bytes keep the key unchanged by the unmark after each call.
constexpr bool printable_7bit(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text < 0x20 || *text > 0x7E) return false;
  }
  return true;
}
static_assert(printable_7bit(kDefaultKeyText));

// Writable, since every call marks and unmarks the key in place.
constinit std::array<char, kScrambleDefaultKeyBytes> default_key_storage =
    std::to_array(kDefaultKeyText);

// Setting bit 7 makes every effective key byte non-zero, so a scrambled byte
// is NUL only where the plain byte equals it.
void key_mark(char* key) {
  for (std::size_t i = 0; i < kScrambleKeyMaxChars && key[i] != '\0'; ++i) key[i] |= '\x80';
}

void key_unmark(char* key) {
  for (std::size_t i = 0; i < kScrambleKeyMaxChars && key[i] != '\0'; ++i) key[i] &= '\x7F';
}

}  // namespace

constinit char* scramble_default_key = default_key_storage.data();

char* text_scramble(char* text, char* key, char* destination) {
  char* work = text;
  if (destination != nullptr) {
    std::memcpy(destination, text, std::strlen(text) + 1);
    work = destination;
  }
  if (key == nullptr || key[0] == '\0') key = scramble_default_key;

  key_mark(key);
  // The walk stops at the terminator the text had before the call: each
  // byte is tested before it is changed, so a byte that becomes NUL does
  // not end it.
  std::size_t j = 0;
  for (std::size_t i = 0; work[i] != '\0'; ++i, ++j) {
    if (key[j] == '\0') j = 0;
    work[i] = static_cast<char>(work[i] ^ key[j]);
  }
  key_unmark(key);
  return work;
}

}  // namespace ravelog
