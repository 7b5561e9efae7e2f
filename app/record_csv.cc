#include "app/record_csv.h"

#include "app/record_moment.h"
#include "format/decimal.h"
#include "format/text_walk.h"

namespace ravelog {
namespace {

// In a field every byte from 80h up is its character's UTF-8 and the double
// quote is doubled; all these go through the table. A field is quoted only
// when it holds a comma, a double quote, CR or LF.
constexpr TextClasses kCsvText = {false, true, {'"', 0}, {'"', ',', '\r', '\n'}, false};

// Made at load from the code page's table.
const TextPieces kPieces = [] {
  TextPieces table = text_pieces_utf8();
  table['"'] = text_piece("\"\"");
  return table;
}();

// A number and the comma after it; with kSmall the number lies under 10000.
template <bool kSmall = false>
char* put_number(char* to, std::int64_t value) {
  if constexpr (kSmall) {
    to = decimal_small(static_cast<unsigned>(value), to);
  } else {
    to = decimal_put(value, to);
  }
  *to = ',';
  return to + 1;
}

// The numbers after the offset and their commas. With kMoment they make a
// moment, so all but the version lie under 10000.
template <bool kMoment>
char* put_numbers(char* out, const RecordNumbers& n) {
  out = put_number(out, n.version);
  out = put_number<kMoment>(out, n.year);
  out = put_number<kMoment>(out, n.month);
  out = put_number<kMoment>(out, n.day);
  out = put_number<kMoment>(out, n.hour);
  out = put_number<kMoment>(out, n.minute);
  return put_number<kMoment>(out, n.second);
}

}  // namespace

std::size_t record_csv(const unsigned char* record, const LineKey& key, FilePos offset,
                       char* destination) {
  RecordNumbers n = record_numbers(record);
  char* out = destination;
  out = put_number(out, offset);
  if (record_is_moment(n)) {
    out = record_moment(n, put_numbers<true>(out, n));
  } else {
    out = put_numbers<false>(out, n);
  }
  *out++ = ',';
  const TextPiece* pieces = kPieces.data();
  out = text_walk<kCsvText>(out, record + kShortTextOffset, kShortTextBytes, nullptr, pieces);
  *out++ = ',';
  out = text_walk<kCsvText>(out, record + kMediumTextOffset, kMediumTextBytes, key.marked, pieces);
  *out++ = ',';
  out = text_walk<kCsvText>(out, record + kLongTextOffset, kLongTextBytes, key.marked, pieces);
  *out++ = '\r';
  *out++ = '\n';
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
