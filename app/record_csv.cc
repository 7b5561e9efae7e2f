#include "app/record_csv.h"

#include <array>
#include <cstring>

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

// The bytes that make a field need its quotes.
bool needs_quotes(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

char* put_text(char* to, const char* text, std::size_t length) {
  bool quoted = needs_quotes(text, length);
  if (quoted) *to++ = '"';
  for (std::size_t i = 0; i < length; ++i) {
    const Piece& p = kPieces[static_cast<unsigned char>(text[i])];
    std::memcpy(to, &p, 4);
    to += p.length;
  }
  if (quoted) *to++ = '"';
  return to;
}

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
