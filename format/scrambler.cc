#include "format/scrambler.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

// The marked key repeated over whole key lengths, for the key last used as
// it read after that call; a text is then XORed a word at a time. Keys
// longer than kMaxFastKey take the byte walk.
constexpr std::size_t kMaxFastKey = 128;
constexpr std::size_t kPatternBytes = 512;
struct KeyPattern {
  std::size_t key_length;  // 0 while none is made
  std::size_t run;         // a multiple of key_length, at most kPatternBytes
  char key[kMaxFastKey + 1];
  unsigned char bytes[kPatternBytes + 8];
};
KeyPattern pattern = {};

// True when text lies apart from the key, so marking the key cannot change
// the text under the walk.
bool apart(const char* text, std::size_t text_length, const char* key, std::size_t key_length) {
  auto t = reinterpret_cast<std::uintptr_t>(text);
  auto k = reinterpret_cast<std::uintptr_t>(key);
  return t + text_length < k || k + key_length < t;
}

// The pattern of key (key_length characters, all below kMaxFastKey); the
// key is left as the mark and unmark leave it.
const KeyPattern& pattern_for(char* key, std::size_t key_length) {
  if (pattern.key_length == key_length && std::memcmp(pattern.key, key, key_length) == 0)
    return pattern;
  key_unmark(key);
  pattern.key_length = key_length;
  std::memcpy(pattern.key, key, key_length);
  pattern.run = kPatternBytes / key_length * key_length;
  for (std::size_t i = 0; i < pattern.run; ++i)
    pattern.bytes[i] = static_cast<unsigned char>(key[i % key_length] | '\x80');
  return pattern;
}

// text[i] ^= with[i] for count bytes, a word at a time.
void xor_words(char* text, const unsigned char* with, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {  // two words a step: half the loop's own work
    std::uint64_t a[2], b[2];
    std::memcpy(a, text + i, 16);
    std::memcpy(b, with + i, 16);
    a[0] ^= b[0];
    a[1] ^= b[1];
    std::memcpy(text + i, a, 16);
  }
  for (; i + 8 <= count; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, text + i, 8);
    std::memcpy(&b, with + i, 8);
    a ^= b;
    std::memcpy(text + i, &a, 8);
  }
  for (; i < count; ++i) text[i] = static_cast<char>(text[i] ^ with[i]);
}

}  // namespace

constinit char* scramble_default_key = default_key_storage.data();

char* text_scramble(char* text, char* key, char* destination) {
  char* work = text;
  std::size_t length = std::strlen(text);
  if (destination != nullptr) {
    std::memcpy(destination, text, length + 1);
    work = destination;
  }
  if (key == nullptr || key[0] == '\0') key = scramble_default_key;

  std::size_t key_length = strnlen(key, kMaxFastKey + 1);
  if (key_length <= kMaxFastKey && apart(work, length, key, key_length)) {
    const KeyPattern& p = pattern_for(key, key_length);
    for (std::size_t done = 0; done < length; done += p.run)
      xor_words(work + done, p.bytes, std::min(p.run, length - done));
    return work;
  }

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
