#include "app/record_line.h"

#include <array>
#include <cstring>

#include "files/le_word.h"
#include "format/digit_pairs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravelog {
namespace {

// The date's two-place rule: the low byte of the value, so 100 and up run
// past '9'.
void two_places(unsigned value, char* to) { std::memcpy(to, kDigitPairs[value & 0xFF].data(), 2); }

// A time field: two places filled with '0'; a minus and one digit for -9 to
// -1; asterisks for anything wider.
void time_field(std::int16_t value, char* to) {
  if (value >= 0 && value < 100) {
    two_places(static_cast<unsigned>(value), to);
  } else if (value >= -9 && value < 0) {
    to[0] = '-';
    to[1] = static_cast<char>('0' - value);
  } else {
    to[0] = '*';
    to[1] = '*';
  }
}

#if defined(__SSE2__)

// The plain text of width bytes (at most 16) up to its first NUL, copied
// with one 16-byte store; its length.
std::size_t plain_text(const unsigned char* from, std::size_t width, char* to) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  nul |= 1u << width;
  return static_cast<std::size_t>(__builtin_ctz(nul));
}

// A scrambled text of width bytes (a multiple of 16), restored sixteen bytes
// a step: each byte XOR its marked key byte. It ends at the field's first
// NUL or at the first byte that restores to NUL (one equal to its key byte),
// whichever comes first, both found in the same pass; its length.
std::size_t restored_text(const unsigned char* from, std::size_t width, const std::uint8_t* key,
                          char* to) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t i = 0; i < width; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i marks = _mm_load_si128(reinterpret_cast<const __m128i*>(key + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(bytes, marks));
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, marks));
    if (int mask = _mm_movemask_epi8(ends)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return width;
}

#else

std::size_t plain_text(const unsigned char* from, std::size_t width, char* to) {
  std::size_t n = 0;
  while (n < width && from[n] != 0) {
    to[n] = static_cast<char>(from[n]);
    ++n;
  }
  return n;
}

std::size_t restored_text(const unsigned char* from, std::size_t width, const std::uint8_t* key,
                          char* to) {
  std::size_t n = 0;
  while (n < width && from[n] != 0 && from[n] != key[n]) {
    to[n] = static_cast<char>(from[n] ^ key[n]);
    ++n;
  }
  return n;
}

#endif

static_assert(kShortTextBytes < 16 && kMediumTextBytes % 16 == 0 && kLongTextBytes % 16 == 0);

}  // namespace

void line_key_make(const char* key_text, LineKey* key) {
  std::size_t length = std::strlen(key_text);
  for (std::size_t i = 0; i < kLongTextBytes; ++i)
    key->marked[i] = static_cast<std::uint8_t>(key_text[i % length]) | 0x80;
}

std::size_t record_line(const unsigned char* record, const LineKey& key, char* destination) {
  char* out = destination;
  unsigned year = le_word_at(record + kYearOffset);
  two_places(year / 100, out);
  two_places(year % 100, out + 2);
  two_places(le_word_at(record + kMonthOffset), out + 4);
  two_places(le_word_at(record + kDayOffset), out + 6);
  out[8] = ' ';
  time_field(static_cast<std::int16_t>(le_word_at(record + kHourOffset)), out + 9);
  out[11] = ':';
  time_field(static_cast<std::int16_t>(le_word_at(record + kMinuteOffset)), out + 12);
  out[14] = ':';
  time_field(static_cast<std::int16_t>(le_word_at(record + kSecondOffset)), out + 15);
  out[17] = ' ';
  out += 18;
  out += plain_text(record + kShortTextOffset, kShortTextBytes, out);
  *out++ = ' ';
  out += restored_text(record + kMediumTextOffset, kMediumTextBytes, key.marked, out);
  *out++ = ' ';
  out += restored_text(record + kLongTextOffset, kLongTextBytes, key.marked, out);
  out[0] = '\r';
  out[1] = '\n';
  return static_cast<std::size_t>(out + 2 - destination);
}

void record_texts(const unsigned char* record, const LineKey& key, RecordTexts* texts) {
  texts->short_length = plain_text(record + kShortTextOffset, kShortTextBytes, texts->short_text);
  texts->medium_length =
      restored_text(record + kMediumTextOffset, kMediumTextBytes, key.marked, texts->medium_text);
  texts->long_length =
      restored_text(record + kLongTextOffset, kLongTextBytes, key.marked, texts->long_text);
}

}  // namespace ravelog
