#include "format/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ravelog {
namespace {

std::string utf8(unsigned char b) {
  const Cp437Utf8& u = cp437_utf8(b);
  return std::string(u.bytes, u.length);
}

// Decodes one UTF-8 sequence strictly (shortest form only); -1 when it is not one.
long decode(const std::string& s) {
  auto c = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && c(0) < 0x80) return c(0);
  if (s.size() == 2 && (c(0) & 0xE0) == 0xC0 && (c(1) & 0xC0) == 0x80) {
    long v = (c(0) & 0x1F) << 6 | (c(1) & 0x3F);
    return v >= 0x80 ? v : -1;
  }
  if (s.size() == 3 && (c(0) & 0xF0) == 0xE0 && (c(1) & 0xC0) == 0x80 && (c(2) & 0xC0) == 0x80) {
    long v = (c(0) & 0x0F) << 12 | (c(1) & 0x3F) << 6 | (c(2) & 0x3F);
    return v >= 0x800 && (v < 0xD800 || v > 0xDFFF) ? v : -1;
  }
  return -1;
}

TEST(Cp437, KnownCharacters) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {'A', "A"},       {0x7F, "\x7F"},
      {0x80, "\u00C7"},                     {0x81, "\u00FC"},  {0x9B, "\u00A2"},
      {0x9E, "\u20A7"},                     {0x9F, "\u0192"},  {0xA9, "\u2310"},
      {0xB0, "\u2591"},                     {0xC4, "\u2500"},  {0xDB, "\u2588"},
      {0xE0, "\u03B1"},                     {0xE1, "\u00DF"},  {0xE6, "\u00B5"},
      {0xF9, "\u2219"},                     {0xFA, "\u00B7"},  {0xFC, "\u207F"},
      {0xFE, "\u25A0"},                     {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(c.byte), c.utf8) << int{c.byte};
  }
}

// Every byte is well-formed UTF-8 of its own code point; ASCII is itself;
// no two bytes share a character, so nothing read is lost.
TEST(Cp437, EveryByteIsOneDistinctCharacter) {
  std::set<long> seen;
  for (unsigned b = 0; b < 256; ++b) {
    long c = decode(utf8(static_cast<unsigned char>(b)));
    EXPECT_EQ(c, static_cast<long>(cp437_code_point(static_cast<unsigned char>(b)))) << b;
    if (b < 0x80) {
      EXPECT_EQ(c, static_cast<long>(b));
    } else {
      EXPECT_GE(c, 0xA0) << b;  // never a control or ASCII character
    }
    seen.insert(c);
  }
  EXPECT_EQ(seen.size(), 256u);
}

}  // namespace
}  // namespace ravelog
