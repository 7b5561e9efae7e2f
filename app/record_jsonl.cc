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

// The text between double quotes, escaped. Runs of bytes that stand for
// themselves (printable ASCII but the quote and the backslash) go sixteen at
// a time, with one 16-byte store each; the text may be loaded 16 bytes past
// any of its bytes, and up to 16 bytes past the closing quote are scratch.
char* put_text(char* to, const char* text, std::size_t length) {
  *to++ = '"';
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i < length) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    // Signed, bytes from 80h up are below the blank too.
    __m128i special = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                   _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                                _mm_cmpeq_epi8(bytes, backslash)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (length - i < 16) mask |= 1u << (length - i);
    if (mask == 0) {
      to += 16;
      i += 16;
      continue;
    }
    auto plain = static_cast<std::size_t>(__builtin_ctz(mask));
    to += plain;
    i += plain;
    if (i == length) break;
    to = put_escape(to, static_cast<unsigned char>(text[i++]));
  }
#else
  for (; i < length; ++i) to = put_escape(to, static_cast<unsigned char>(text[i]));
#endif
  *to++ = '"';
  return to;
}

}  // namespace

std::size_t record_jsonl(const unsigned char* record, const LineKey& key, FilePos offset,
                         char* destination) {
  RecordNumbers n = record_numbers(record);
  RecordTexts texts;
  record_texts(record, key, &texts);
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
  out = put_text(put(out, ",\"short_text\":"), texts.short_text, texts.short_length);
  out = put_text(put(out, ",\"medium_text\":"), texts.medium_text, texts.medium_length);
  out = put_text(put(out, ",\"long_text\":"), texts.long_text, texts.long_length);
  out = put(out, "}\n");
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
