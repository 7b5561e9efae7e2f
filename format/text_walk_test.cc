// The walk of each form's classes, and of classes no form has, against the
// plain walk byte by byte; and a few fields written out, at the edges of the
// sixteen-byte steps.
#include "format/text_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace ravelog {
namespace {

constexpr std::size_t kSlack = 16;

// A field in storage that the steps may read to the next 16 bytes, and a
// marked key as the line builders hold it.
struct Field {
  alignas(16) unsigned char bytes[256 + kSlack] = {};
  alignas(16) std::uint8_t key[256] = {};
};

// Every piece "<XX>", the byte in hex, so a byte that went through the table
// shows.
const TextPieces kHexPieces = [] {
  TextPieces table{};
  const char hex[] = "0123456789ABCDEF";
  for (unsigned b = 0; b < 256; ++b) {
    const char text[] = {'<', hex[b >> 4], hex[b & 15], '>', '\0'};
    table[b] = text_piece(text);
  }
  return table;
}();

template <TextClasses C>
std::string walked(const Field& f, std::size_t width, bool keyed, bool plain) {
  char out[8 * 256 + 2 + 64];
  std::memset(out, 0x5A, sizeof out);
  const std::uint8_t* key = keyed ? f.key : nullptr;
  char* end = plain ? text_walk_plain<C>(out, f.bytes, width, key, kHexPieces.data())
                    : text_walk<C>(out, f.bytes, width, key, kHexPieces.data());
  // Nothing stored more than 16 bytes past the end; where every byte stands
  // for itself and nothing is quoted, a field of up to kBareWholeBytes is
  // stored whole, and no field past its width rounded up to 16.
  constexpr bool kBare = !C.controls && !C.high && C.through[0] == 0 && C.through[1] == 0 &&
                         !C.quoted && (C.calls[0] | C.calls[1] | C.calls[2] | C.calls[3]) == 0;
  std::size_t reach = static_cast<std::size_t>(end - out) + 16;
  if (kBare) {
    const std::size_t rounded = (width + 15) / 16 * 16;
    reach = width <= kBareWholeBytes ? rounded : std::min(reach, rounded);
  }
  for (std::size_t i = reach; i < sizeof out; ++i)
    EXPECT_EQ(out[i], 0x5A) << "a store ran past the scratch, " << reach << " bytes";
  return std::string(out, end);
}

constexpr TextClasses kNone = {};
constexpr TextClasses kJsonLike = {true, true, {'"', '\\'}, {}, true};
constexpr TextClasses kCsvLike = {false, true, {'"', 0}, {'"', ',', '\r', '\n'}, false};
constexpr TextClasses kControlsOnly = {true, false, {}, {'\t', 0}, false};
constexpr TextClasses kHighQuoted = {false, true, {'a', 'b'}, {}, true};

template <TextClasses C>
void against_plain(std::mt19937& random, const char* what) {
  // Bytes drawn mostly from those the classes or the ends care about, and
  // their neighbours ('!' and '#' beside the quote, '+' and '-' beside the
  // comma, '[' and ']' beside the backslash).
  const unsigned char alphabet[] = {0, 'a', 'b', 'z', '"', '\\', ',', '\r', '\n', '\t',
                                    0x1F, 0x20, 0x7F, 0x80, 0xC8, 0xFF, '!', '#', '+', '-',
                                    '[', ']', 0x01, 0x81};
  for (int n = 0; n < 4000; ++n) {
    Field f;
    for (auto& k : f.key) k = static_cast<std::uint8_t>(random() | 0x80);
    const std::size_t width = std::size_t{13} + random() % 2 * 35 + random() % 2 * 208;
    const unsigned rare = random() % 64 + 1;  // how often a byte is not plain
    for (std::size_t i = 0; i < width; ++i) {
      unsigned char b = static_cast<unsigned char>('A' + random() % 26);
      if (random() % rare == 0) b = alphabet[random() % sizeof alphabet];
      if (random() % (rare * 4) == 0) b = f.key[i];  // restores to NUL
      f.bytes[i] = b;
    }
    const bool keyed = random() % 2 != 0;
    ASSERT_EQ(walked<C>(f, width, keyed, false), walked<C>(f, width, keyed, true))
        << what << " case " << n << " width " << width << (keyed ? " keyed" : "");
  }
}

TEST(TextWalk, StepsAsThePlainWalkForEveryClass) {
  std::mt19937 random(437);
  against_plain<kNone>(random, "none");
  against_plain<kJsonLike>(random, "json-like");
  against_plain<kCsvLike>(random, "csv-like");
  against_plain<kControlsOnly>(random, "controls only");
  against_plain<kHighQuoted>(random, "high, quoted");
}

// Fields of 48 bytes, stored plain (no key) unless a case says.
TEST(TextWalk, FieldsAtTheStepEdges) {
  const struct {
    std::string text;  // the stored bytes; the rest of the field is NUL
    std::string none, csv_like, json_like;
  } cases[] = {
      {"", "", "", "\"\""},
      {std::string(16, 'x'), std::string(16, 'x'), std::string(16, 'x'),
       "\"" + std::string(16, 'x') + "\""},
      {std::string(48, 'x'), std::string(48, 'x'), std::string(48, 'x'),
       "\"" + std::string(48, 'x') + "\""},
      // A class byte at the last place of a step and the first of the next.
      {std::string(15, 'x') + "\"\xC8" + "y", std::string(15, 'x') + "\"\xC8" + "y",
       "\"" + std::string(15, 'x') + "<22><C8>y\"",
       "\"" + std::string(15, 'x') + "<22><C8>y\""},
      // What follows the end calls for nothing.
      {std::string("ab\0,\"\x01", 6), "ab", "ab", "\"ab\""},
      {std::string(31, 'x') + "\n", std::string(31, 'x') + "\n",
       "\"" + std::string(31, 'x') + "\n\"", "\"" + std::string(31, 'x') + "<0A>\""},
  };
  for (const auto& c : cases) {
    Field f;
    std::memcpy(f.bytes, c.text.data(), c.text.size());
    EXPECT_EQ(walked<kNone>(f, 48, false, false), c.none) << c.text;
    EXPECT_EQ(walked<kCsvLike>(f, 48, false, false), c.csv_like) << c.text;
    EXPECT_EQ(walked<kJsonLike>(f, 48, false, false), c.json_like) << c.text;
  }
}

// A stored field restores through its key: it ends at its first NUL, or at
// the first byte equal to its key byte, which restores to NUL.
TEST(TextWalk, RestoredFieldEndsAtEitherNul) {
  for (std::size_t end : {0u, 1u, 15u, 16u, 17u, 47u}) {
    for (bool stored_nul : {true, false}) {
      Field f;
      for (std::size_t i = 0; i < 48; ++i) {
        f.key[i] = static_cast<std::uint8_t>(0x80 | i);
        f.bytes[i] = static_cast<unsigned char>('a' ^ f.key[i]);
      }
      f.bytes[end] = stored_nul ? 0 : f.key[end];
      const std::string want(end, 'a');
      EXPECT_EQ(walked<kNone>(f, 48, true, false), want) << end;
      EXPECT_EQ(walked<kCsvLike>(f, 48, true, false), want) << end;
      EXPECT_EQ(walked<kJsonLike>(f, 48, true, false), "\"" + want + "\"") << end;
    }
  }
}

}  // namespace
}  // namespace ravelog
