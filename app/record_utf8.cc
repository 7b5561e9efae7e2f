#include "app/record_utf8.h"

#include "format/text_walk.h"

namespace ravelog {
namespace {

// Every byte from 80h up goes through the table; every other byte, the
// controls included, stands for itself as in the text line. Nothing is
// quoted.
constexpr TextClasses kUtf8Text = {false, true, {}, {}, false};

// Made at load from the code page's table.
const TextPieces kPieces = text_pieces_utf8();

}  // namespace

std::size_t record_utf8(const unsigned char* record, const LineKey& key, char* destination) {
  const TextPiece* pieces = kPieces.data();
  char* out = record_line_stamp(record, destination);
  out = text_walk<kUtf8Text>(out, record + kShortTextOffset, kShortTextBytes, nullptr, pieces);
  *out++ = ' ';
  out = text_walk<kUtf8Text>(out, record + kMediumTextOffset, kMediumTextBytes, key.marked, pieces);
  *out++ = ' ';
  out = text_walk<kUtf8Text>(out, record + kLongTextOffset, kLongTextBytes, key.marked, pieces);
  *out++ = '\n';
  return static_cast<std::size_t>(out - destination);
}

}  // namespace ravelog
