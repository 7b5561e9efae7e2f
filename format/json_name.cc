/*
 * Walks a name once up to its NUL and at each position escapes, copies or translates. JSON's own
 * escapes are tested first; utf8_sequence then decides whether the byte leads a whole character,
 * which is copied unchanged, or stands alone and goes through the code page table.
 */
#include "format/json_name.h"

#include <cstdio>
#include <cstring>

#include "format/cp437.h"

namespace ravelog {
namespace {

// The length of the UTF-8 sequence at s when it is one of a character
// (no overlong form, no surrogate, nothing past U+10FFFF), else 0.
std::size_t utf8_sequence(const unsigned char* s) {
  // Stops at the first byte that is no continuation byte. The terminating NUL is one, so a
  // sequence cut short by the name's end is not read past it.
  auto tail = [s](int n) {
    for (int i = 1; i <= n; ++i)
      if ((s[i] & 0xC0) != 0x80) return false;
    return true;
  };
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F)) return 0;
    return tail(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if ((c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] > 0x8F)) return 0;
    return tail(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::size_t json_name(const char* s, char* to) {
  char* const start = to;
  auto put = [&to](const char* bytes, std::size_t count) {
    std::memcpy(to, bytes, count);
    to += count;
  };
  put("\"", 1);
  const auto* at = reinterpret_cast<const unsigned char*>(s);
  while (*at != '\0') {
    unsigned char c = *at;
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', static_cast<char>(c)};
      put(escaped, 2);
      ++at;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      put(escaped, std::strlen(escaped));
      ++at;
    } else if (std::size_t n = utf8_sequence(at)) {
      put(reinterpret_cast<const char*>(at), n);
      at += n;
    } else {
      // Only this byte is consumed: E2h 41h gives the character for E2h, then a plain A.
      const Cp437Utf8& u = cp437_utf8(c);
      put(u.bytes, u.length);
      ++at;
    }
  }
  put("\"", 1);
  return static_cast<std::size_t>(to - start);
}

}  // namespace ravelog
