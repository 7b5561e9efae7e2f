#include "files/token.h"

#include <cstring>

namespace ravelog {
namespace {

// Blank, full stop, comma, hyphen, tab, LF, CR, LF and CR with bit 7 set,
// ! ? / ; : ( ) ^ # & % + * " ' and the end-of-file mark.
constexpr unsigned char kDefaultDelimiters[] = {
    0x20, 0x2E, 0x2C, 0x2D, 0x09, 0x0A, 0x0D, 0x8A, 0x8D, 0x21, 0x3F, 0x2F, 0x3B,
    0x3A, 0x28, 0x29, 0x5E, 0x23, 0x26, 0x25, 0x2B, 0x2A, 0x22, 0x27, 0x1A,
};

bool is_delimiter(unsigned char c, const char* delimiters) {
  if (delimiters == nullptr || delimiters[0] == '\0') {
    for (unsigned char d : kDefaultDelimiters) {
      if (c == d) return true;
    }
    return false;
  }
  return std::strchr(delimiters, c) != nullptr;
}

}  // namespace

bool token_find(const char* text, const char* delimiters, std::int16_t n, const char** start,
                std::size_t* length) {
  if (n < 1 && n != -2) return false;
  std::int32_t count = 0;
  const char* p = text;
  for (;;) {
    // The end of the text is tested first: its NUL is never a delimiter.
    while (*p != '\0' && is_delimiter(static_cast<unsigned char>(*p), delimiters)) ++p;
    if (*p == '\0') return n == -2 && count > 0;
    const char* begin = p;
    while (*p != '\0' && !is_delimiter(static_cast<unsigned char>(*p), delimiters)) ++p;
    ++count;
    *start = begin;
    *length = static_cast<std::size_t>(p - begin);
    if (n > 0 && count == n) return true;
  }
}

char* token_get(const char* text, const char* delimiters, std::int16_t n, char* destination) {
  const char* start = nullptr;
  std::size_t length = 0;
  if (!token_find(text, delimiters, n, &start, &length)) length = 0;
  if (length > 0) std::memmove(destination, start, length);
  destination[length] = '\0';
  return destination;
}

}  // namespace ravelog
