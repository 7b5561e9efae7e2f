/*
 * Builds the pieces that the walk stores whole. Each starts zeroed, so the bytes behind its length
 * are NUL; the walk advances by the length, and later output overwrites them.
 */
#include "format/text_walk.h"

#include "format/cp437.h"

namespace ravelog {

TextPiece text_piece(const char* literal) {
  TextPiece piece{};
  while (literal[piece.length] != '\0') {
    piece.bytes[piece.length] = literal[piece.length];
    ++piece.length;
  }
  return piece;
}

TextPieces text_pieces_utf8() {
  TextPieces pieces{};
  for (unsigned b = 0; b < 256; ++b) {
    const Cp437Utf8& u = cp437_utf8(static_cast<unsigned char>(b));
    for (unsigned i = 0; i < u.length; ++i) pieces[b].bytes[i] = u.bytes[i];
    pieces[b].length = u.length;
  }
  return pieces;
}

}  // namespace ravelog
