/*
 * Loads two keys from the host's settings into static buffers. A value is checked for length and
 * 7-bit bytes before it is copied, and the first one refused ends the load with its message. The
 * scrambler reaches its default key through a pointer, moved to the buffer here only once a value
 * has passed.
 */
#include "app/settings.h"

#include <cstring>

#include "app/log_record.h"
#include "format/scrambler.h"
#include "host/host.h"

namespace ravelog {

char scramble_key[kScrambleKeyChars + 1];

namespace {

char default_key_store[kScrambleKeyMaxChars + 1];

bool is_7bit(const char* text, bool printable) {
  for (const char* p = text; *p != '\0'; ++p) {
    // Where plain char is signed, 0xE9 would be negative and pass the test against 0x7F.
    auto c = static_cast<unsigned char>(*p);
    if (c > 0x7F) return false;
    if (printable && (c < 0x20 || c == 0x7F)) return false;
  }
  return true;
}

}  // namespace

const char* settings_load() {
  std::memcpy(scramble_key, kDefaultScrambleKey, kScrambleKeyChars + 1);
  if (const char* key = host().setting("RAVELOG_SCRAMBLE_KEY")) {
    if (std::strlen(key) != kScrambleKeyChars || !is_7bit(key, false))
      return "The setting RAVELOG_SCRAMBLE_KEY must be exactly 27 characters of 7-bit text";
    std::memcpy(scramble_key, key, kScrambleKeyChars + 1);
  }
  if (const char* key = host().setting("RAVELOG_DEFAULT_KEY")) {
    std::size_t length = std::strlen(key);
    if (length == 0 || length > kScrambleKeyMaxChars || !is_7bit(key, true))
      return "The setting RAVELOG_DEFAULT_KEY must be 1 to 65535 printable 7-bit characters";
    std::memcpy(default_key_store, key, length + 1);
    scramble_default_key = default_key_store;
  }
  return nullptr;
}

}  // namespace ravelog
