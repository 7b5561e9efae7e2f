#include "app/record_csv.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/record_fields.h"
#include "format/cp437.h"

namespace ravelog {
namespace {

// What each text byte becomes in a field: its character's UTF-8, and the
// double quote doubled. Stored whole, 4 bytes at a time; `length` count.
struct Piece {
  char bytes[3];
  std::uint8_t length;
};

// Made at load from the code page's table.
const std::array<Piece, 256> kPieces = [] {
  std::array<Piece, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    const Cp437Utf8& u = cp437_utf8(static_cast<unsigned char>(b));
    Piece& p = table[b];
    for (unsigned i = 0; i < u.length; ++i) p.bytes[i] = u.bytes[i];
    p.length = u.length;
  }
  table['"'] = Piece{{'"', '"', 0}, 2};
  return table;
}();

char* put_piece(char* to, unsigned char byte) {
  const Piece& p = kPieces[byte];
  std::memcpy(to, &p, 4);
  return to + p.length;
}

#if defined(__SSE2__)

// The text in UTF-8, quotes doubled, and the quotes around it when it holds
// a comma, a double quote, CR or LF. Runs of ASCII bytes but the quote go
// sixteen at a time, with one 16-byte store each, and the bytes that call
// for quotes are found in the same pass; the text may be loaded 16 bytes
// past any of its bytes, and up to 16 bytes past the end are scratch.
char* put_text(char* to, const char* text, std::size_t length) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  char* start = to;
  // The bytes that call for quotes, gathered over whole runs; the run that
  // ends the text is judged on its own, cut at the end.
  __m128i calls = _mm_setzero_si128();
  unsigned last_calls = 0;
  std::size_t i = 0;
  while (i < length) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    __m128i quotes = _mm_cmpeq_epi8(bytes, quote);
    __m128i these = _mm_or_si128(_mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, comma)),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, quotes)));
    const std::size_t left = length - i;
    if (left < 16) mask |= 1u << left;
    if (mask == 0) {
      calls = _mm_or_si128(calls, these);
      to += 16;
      i += 16;
      continue;
    }
    auto plain = static_cast<std::size_t>(__builtin_ctz(mask));
    last_calls |= static_cast<unsigned>(_mm_movemask_epi8(these)) & ((1u << plain) - 1);
    to += plain;
    i += plain;
    if (i == length) break;
    // The byte that stops the run: one from 80h up, or a quote, which calls
    // for quotes itself.
    last_calls |= text[i] == '"';
    to = put_piece(to, static_cast<unsigned char>(text[i++]));
  }
  if (last_calls == 0 && _mm_movemask_epi8(calls) == 0) return to;
  std::memmove(start + 1, start, static_cast<std::size_t>(to - start));
  *start = '"';
  to[1] = '"';
  return to + 2;
}

#else

char* put_text(char* to, const char* text, std::size_t length) {
  bool quoted = false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quoted = true;
  }
  if (quoted) *to++ = '"';
  for (std::size_t i = 0; i < length; ++i) to = put_piece(to, static_cast<unsigned char>(text[i]));
  if (quoted) *to++ = '"';
  return to;
}

#endif

}  // namespace

std::size_t record_csv(const unsigned char* record, const LineKey& key, FilePos offset,
                       char* destination) {
  RecordNumbers n = record_numbers(record);
  RecordTexts texts;
  record_texts(record, key, &texts);
  char* out = destination;
  out = record_decimal(offset, out);
  *out++ = ',';
  out = record_decimal(n.version, out);
  *out++ = ',';
  out = record_decimal(n.year, out);
  *out++ = ',';
  out = record_decimal(n.month, out);
  *out++ = ',';
  out = record_decimal(n.day, out);
  *out++ = ',';
  out = record_decimal(n.hour, out);
  *out++ = ',';
  out = record_decimal(n.minute, out);
  *out++ = ',';
  out = record_decimal(n.second, out);
  *out++ = ',';
  if (record_is_moment(n)) out = record_moment(n, out);
  *out++ = ',';
  out = put_text(out, texts.short_text, texts.short_length);
  *out++ = ',';
  out = put_text(out, texts.medium_text, texts.medium_length);
  *out++ = ',';
  out = put_text(out, texts.long_text, texts.long_length);
  *out++ = '\r';
  *out++ = '\n';
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
