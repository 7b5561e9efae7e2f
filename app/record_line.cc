/*
 * Spreads a scramble key over a whole text's length, so restoring needs no index wrapping.
 */
#include "app/record_line.h"

#include <cstring>

namespace ravelog {

void line_key_make(const char* key_text, LineKey* key) {
  std::size_t length = std::strlen(key_text);
  // The modulo needs a length above zero; with 27 key bytes, marked[27] takes key_text[0] again.
  for (std::size_t i = 0; i < kLongTextBytes; ++i)
    key->marked[i] = static_cast<std::uint8_t>(key_text[i % length]) | 0x80;
}

}  // namespace ravelog
