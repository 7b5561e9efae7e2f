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

// A text field of width bytes at from, in UTF-8 with its quotes doubled, and
// between quotes when it holds a comma, a double quote, CR or LF: restored
// with the marked key when one is given (each byte XOR its key byte), up to
// the field's first NUL or the first byte that restores to NUL. Sixteen
// bytes a step, loaded at whole steps from the field's start (so never past
// the record), each step one 16-byte store unless it holds bytes from 80h up
// or a quote; the bytes that call for quotes are found in the same pass. Up
// to 16 bytes past the end are scratch.
inline __attribute__((always_inline)) char* put_text(char* to, const unsigned char* from,
                                                   std::size_t width, const std::uint8_t* key) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  alignas(16) char step[32];
  char* start = to;
  unsigned calls = 0;
  for (std::size_t i = 0;;) {
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i marks = zero;
    if (key != nullptr) marks = _mm_load_si128(reinterpret_cast<const __m128i*>(key + i));
    __m128i bytes = _mm_xor_si128(raw, marks);
    __m128i restored_nuls = _mm_cmpeq_epi8(bytes, zero);
    __m128i quotes = _mm_cmpeq_epi8(bytes, quote);
    __m128i these = _mm_or_si128(_mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, comma)),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    // The common step: sixteen ASCII bytes that need nothing (a stored NUL
    // restores to its key byte, from 80h up, so it stops the step too).
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(restored_nuls, these), bytes)) == 0 &&
        width - i >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      to += 16;
      i += 16;
      if (i == width) break;
      continue;
    }
    // The text ends at a NUL stored or restored.
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(raw, zero), restored_nuls);
    auto end_mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (width - i < 16) end_mask |= 1u << (width - i);
    const unsigned count = end_mask != 0 ? static_cast<unsigned>(__builtin_ctz(end_mask)) : 16;
    const unsigned valid = count == 0 ? 0 : (2u << (count - 1)) - 1;
    calls |= valid & static_cast<unsigned>(_mm_movemask_epi8(these));
    unsigned special = valid & static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, quotes)));
    _mm_store_si128(reinterpret_cast<__m128i*>(step), bytes);
    unsigned at = 0;
    for (;;) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + at)));
      if (special == 0) {
        to += count - at;
        break;
      }
      auto next = static_cast<unsigned>(__builtin_ctz(special));
      special &= special - 1;
      to = put_piece(to + (next - at), static_cast<unsigned char>(step[next]));
      at = next + 1;
    }
    i += 16;
    if (count < 16 || i >= width) break;
  }
  if (calls == 0) return to;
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
#if defined(__SSE2__)
  out = put_text(out, record + kShortTextOffset, kShortTextBytes, nullptr);
  *out++ = ',';
  out = put_text(out, record + kMediumTextOffset, kMediumTextBytes, key.marked);
  *out++ = ',';
  out = put_text(out, record + kLongTextOffset, kLongTextBytes, key.marked);
#else
  RecordTexts texts;
  record_texts(record, key, &texts);
  out = put_text(out, texts.short_text, texts.short_length);
  *out++ = ',';
  out = put_text(out, texts.medium_text, texts.medium_length);
  *out++ = ',';
  out = put_text(out, texts.long_text, texts.long_length);
#endif
  *out++ = '\r';
  *out++ = '\n';
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
