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

// A number and the comma after it.
char* put_number(char* to, std::int64_t value) {
  to = decimal_put(value, to);
  *to = ',';
  return to + 1;
}

}  // namespace

std::size_t record_csv(const unsigned char* record, const LineKey& key, FilePos offset,
                       char* destination) {
  RecordNumbers n = record_numbers(record);
  char* out = destination;
  out = put_number(out, offset);
  out = put_number(out, n.version);
  out = put_number(out, n.year);
  out = put_number(out, n.month);
  out = put_number(out, n.day);
  out = put_number(out, n.hour);
  out = put_number(out, n.minute);
  out = put_number(out, n.second);
  if (record_is_moment(n)) out = record_moment(n, out);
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
