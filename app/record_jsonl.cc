#include "app/record_jsonl.h"

#include <cstring>

#include "app/record_moment.h"
#include "format/decimal.h"
#include "format/text_walk.h"

namespace ravelog {
namespace {

// Inside a JSON string the quote, the backslash and the control characters
// are escaped, and every byte from 80h up is its character's UTF-8; all
// these go through the table. Every text is quoted.
constexpr TextClasses kJsonText = {true, true, {'"', '\\'}, {}, true};

// Made at load from the code page's table: the five control characters
// that have a short escape take it, the others \u00XX.
const TextPieces kEscapes = [] {
  TextPieces table = text_pieces_utf8();
  const char hex[] = "0123456789abcdef";
  for (unsigned b = 0; b < 0x20; ++b) {
    const char u[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15], '\0'};
    table[b] = text_piece(u);
  }
  table['"'] = text_piece("\\\"");
  table['\\'] = text_piece("\\\\");
  table['\b'] = text_piece("\\b");
  table['\f'] = text_piece("\\f");
  table['\n'] = text_piece("\\n");
  table['\r'] = text_piece("\\r");
  table['\t'] = text_piece("\\t");
  return table;
}();

// The literal at to; returns its end.
template <std::size_t N>
char* put(char* to, const char (&literal)[N]) {
  std::memcpy(to, literal, N - 1);
  return to + (N - 1);
}

// The numbers after the offset, each after its name. With kMoment they make
// a moment, so all but the version lie under 10000.
template <bool kMoment>
char* put_numbers(char* out, const RecordNumbers& n) {
  auto number = [](auto value, char* to) {
    if constexpr (kMoment) {
      return decimal_small(static_cast<unsigned>(value), to);
    } else {
      return decimal_put(value, to);
    }
  };
  out = decimal_put(n.version, put(out, ",\"version\":"));
  out = number(n.year, put(out, ",\"year\":"));
  out = number(n.month, put(out, ",\"month\":"));
  out = number(n.day, put(out, ",\"day\":"));
  out = number(n.hour, put(out, ",\"hour\":"));
  out = number(n.minute, put(out, ",\"minute\":"));
  out = number(n.second, put(out, ",\"second\":"));
  return put(out, ",\"time\":");
}

}  // namespace

std::size_t record_jsonl(const unsigned char* record, const LineKey& key, FilePos offset,
                         char* destination) {
  RecordNumbers n = record_numbers(record);
  char* out = destination;
  out = decimal_put(offset, put(out, "{\"offset\":"));
  if (record_is_moment(n)) {
    out = put_numbers<true>(out, n);
    *out++ = '"';
    out = record_moment(n, out);
    *out++ = '"';
  } else {
    out = put(put_numbers<false>(out, n), "null");
  }
  const TextPiece* escapes = kEscapes.data();
  out = text_walk<kJsonText>(put(out, ",\"short_text\":"), record + kShortTextOffset,
                             kShortTextBytes, nullptr, escapes);
  out = text_walk<kJsonText>(put(out, ",\"medium_text\":"), record + kMediumTextOffset,
                             kMediumTextBytes, key.marked, escapes);
  out = text_walk<kJsonText>(put(out, ",\"long_text\":"), record + kLongTextOffset,
                             kLongTextBytes, key.marked, escapes);
  out = put(out, "}\n");
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
