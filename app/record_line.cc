#include "app/record_line.h"

#include <cstring>

#include "format/text_walk.h"

namespace ravelog {
namespace {

// The texts of the line: every byte stands for itself, nothing is quoted.
constexpr TextClasses kLineText = {};

}  // namespace

void line_key_make(const char* key_text, LineKey* key) {
  std::size_t length = std::strlen(key_text);
  for (std::size_t i = 0; i < kLongTextBytes; ++i)
    key->marked[i] = static_cast<std::uint8_t>(key_text[i % length]) | 0x80;
}

std::size_t record_line(const unsigned char* record, const LineKey& key, char* destination) {
  char* out = record_line_stamp(record, destination);
  out = text_walk<kLineText>(out, record + kShortTextOffset, kShortTextBytes, nullptr, nullptr);
  *out++ = ' ';
  out = text_walk<kLineText>(out, record + kMediumTextOffset, kMediumTextBytes, key.marked, nullptr);
  *out++ = ' ';
  out = text_walk<kLineText>(out, record + kLongTextOffset, kLongTextBytes, key.marked, nullptr);
  out[0] = '\r';
  out[1] = '\n';
  return static_cast<std::size_t>(out + 2 - destination);
}

}  // namespace ravelog
