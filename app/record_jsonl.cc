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

// The text at to; returns its end.
char* put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// A member's key, with the brace or comma in front of it, at to; returns
// its end.
char* put_key(char* to, JsonlKey k) { return put(to, kJsonlMembers[k].lead); }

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
  out = decimal_put(n.version, put_key(out, kJsonlVersion));
  out = number(n.year, put_key(out, kJsonlYear));
  out = number(n.month, put_key(out, kJsonlMonth));
  out = number(n.day, put_key(out, kJsonlDay));
  out = number(n.hour, put_key(out, kJsonlHour));
  out = number(n.minute, put_key(out, kJsonlMinute));
  out = number(n.second, put_key(out, kJsonlSecond));
  return put_key(out, kJsonlTime);
}

}  // namespace

std::size_t record_jsonl(const unsigned char* record, const LineKey& key, FilePos offset,
                         char* destination) {
  RecordNumbers n = record_numbers(record);
  char* out = destination;
  out = decimal_put(offset, put_key(out, kJsonlOffset));
  if (record_is_moment(n)) {
    out = put_numbers<true>(out, n);
    *out++ = '"';
    out = record_moment(n, out);
    *out++ = '"';
  } else {
    out = put(put_numbers<false>(out, n), "null");
  }
  const TextPiece* escapes = kEscapes.data();
  out = text_walk<kJsonText>(put_key(out, kJsonlShortText), record + kShortTextOffset,
                             kShortTextBytes, nullptr, escapes);
  out = text_walk<kJsonText>(put_key(out, kJsonlMediumText), record + kMediumTextOffset,
                             kMediumTextBytes, key.marked, escapes);
  out = text_walk<kJsonText>(put_key(out, kJsonlLongText), record + kLongTextOffset,
                             kLongTextBytes, key.marked, escapes);
  out = put(out, kJsonlEnd);
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
