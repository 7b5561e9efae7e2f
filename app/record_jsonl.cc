#include "app/record_jsonl.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/record_fields.h"
#include "format/cp437.h"

namespace ravelog {
namespace {

// What each text byte becomes inside a JSON string: the quote, the
// backslash and the control characters escaped (the five that have a short
// escape by it), every other byte its character's UTF-8. Stored whole, 8
// bytes at a time; `length` of them count.
struct Escape {
  char bytes[7];
  std::uint8_t length;
};

// Made at load from the code page's table.
const std::array<Escape, 256> kEscapes = [] {
  std::array<Escape, 256> table{};
  const char hex[] = "0123456789abcdef";
  for (unsigned b = 0; b < 256; ++b) {
    Escape& e = table[b];
    auto set = [&e](const char* text) {
      e.length = 0;
      while (text[e.length] != '\0') {
        e.bytes[e.length] = text[e.length];
        ++e.length;
      }
    };
    switch (b) {
      case '"': set("\\\""); break;
      case '\\': set("\\\\"); break;
      case '\b': set("\\b"); break;
      case '\f': set("\\f"); break;
      case '\n': set("\\n"); break;
      case '\r': set("\\r"); break;
      case '\t': set("\\t"); break;
      default:
        if (b < 0x20) {
          const char u[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15], '\0'};
          set(u);
        } else {
          const Cp437Utf8& u = cp437_utf8(static_cast<unsigned char>(b));
          for (unsigned i = 0; i < u.length; ++i) e.bytes[i] = u.bytes[i];
          e.length = u.length;
        }
    }
  }
  return table;
}();

char* put(char* to, const char* literal, std::size_t length) {
  std::memcpy(to, literal, length);
  return to + length;
}

template <std::size_t N>
char* put(char* to, const char (&literal)[N]) {
  return put(to, literal, N - 1);
}

char* put_escape(char* to, unsigned char byte) {
  const Escape& e = kEscapes[byte];
  std::memcpy(to, &e, 8);
  return to + e.length;
}

#if defined(__SSE2__)

// A text field of width bytes at from, between double quotes and escaped:
// restored with the marked key when one is given (each byte XOR its key
// byte), up to the field's first NUL or the first byte that restores to NUL.
// Sixteen bytes a step, loaded at whole steps from the field's start (so
// never past the record), each step one 16-byte store unless it holds bytes
// to escape; up to 16 bytes past the closing quote are scratch.
inline __attribute__((always_inline)) char* put_field(char* to, const unsigned char* from,
                                                    std::size_t width, const std::uint8_t* key) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  alignas(16) char step[32];
  *to++ = '"';
  for (std::size_t i = 0;;) {
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i marks = zero;
    if (key != nullptr) marks = _mm_load_si128(reinterpret_cast<const __m128i*>(key + i));
    __m128i bytes = _mm_xor_si128(raw, marks);
    // Signed, bytes from 80h up are below the blank too; so are the ends of
    // the text: a NUL (a stored one restores to its key byte, from 80h up).
    __m128i specials =
        _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    // The common step: sixteen bytes that stand for themselves.
    if (_mm_movemask_epi8(specials) == 0 && width - i >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      to += 16;
      i += 16;
      if (i == width) break;
      continue;
    }
    // The text ends at a NUL stored or restored.
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(raw, zero), _mm_cmpeq_epi8(bytes, zero));
    auto end_mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (width - i < 16) end_mask |= 1u << (width - i);
    const unsigned count = end_mask != 0 ? static_cast<unsigned>(__builtin_ctz(end_mask)) : 16;
    auto special = static_cast<unsigned>(_mm_movemask_epi8(specials));
    special &= count == 0 ? 0 : (2u << (count - 1)) - 1;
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
      to = put_escape(to + (next - at), static_cast<unsigned char>(step[next]));
      at = next + 1;
    }
    i += 16;
    if (count < 16 || i >= width) break;
  }
  *to++ = '"';
  return to;
}

#else

char* put_text(char* to, const char* text, std::size_t length) {
  *to++ = '"';
  for (std::size_t i = 0; i < length; ++i) to = put_escape(to, static_cast<unsigned char>(text[i]));
  *to++ = '"';
  return to;
}

#endif

}  // namespace

std::size_t record_jsonl(const unsigned char* record, const LineKey& key, FilePos offset,
                         char* destination) {
  RecordNumbers n = record_numbers(record);
  char* out = destination;
  out = record_decimal(offset, put(out, "{\"offset\":"));
  out = record_decimal(n.version, put(out, ",\"version\":"));
  out = record_decimal(n.year, put(out, ",\"year\":"));
  out = record_decimal(n.month, put(out, ",\"month\":"));
  out = record_decimal(n.day, put(out, ",\"day\":"));
  out = record_decimal(n.hour, put(out, ",\"hour\":"));
  out = record_decimal(n.minute, put(out, ",\"minute\":"));
  out = record_decimal(n.second, put(out, ",\"second\":"));
  out = put(out, ",\"time\":");
  if (record_is_moment(n)) {
    *out++ = '"';
    out = record_moment(n, out);
    *out++ = '"';
  } else {
    out = put(out, "null");
  }
#if defined(__SSE2__)
  out = put_field(put(out, ",\"short_text\":"), record + kShortTextOffset, kShortTextBytes, nullptr);
  out = put_field(put(out, ",\"medium_text\":"), record + kMediumTextOffset, kMediumTextBytes,
                  key.marked);
  out = put_field(put(out, ",\"long_text\":"), record + kLongTextOffset, kLongTextBytes, key.marked);
#else
  RecordTexts texts;
  record_texts(record, key, &texts);
  out = put_text(put(out, ",\"short_text\":"), texts.short_text, texts.short_length);
  out = put_text(put(out, ",\"medium_text\":"), texts.medium_text, texts.medium_length);
  out = put_text(put(out, ",\"long_text\":"), texts.long_text, texts.long_length);
#endif
  out = put(out, "}\n");
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
