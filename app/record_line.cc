#include "app/record_line.h"

#include <cstring>

#include "format/decimal.h"
#include "format/le_word.h"
#include "format/text_walk.h"

namespace ravelog {
namespace {

// The texts of the line: every byte stands for itself, nothing is quoted.
constexpr TextClasses kLineText = {};

// The date's two-place rule: the low byte of the value, so 100 and up run
// past '9'.
void two_places(unsigned value, char* to) { decimal_pair(value & 0xFF, to); }

// A time field: two places filled with '0'; a minus and one digit for -9 to
// -1; asterisks for anything wider.
void time_field(std::int16_t value, char* to) {
  if (value >= 0 && value < 100) {
    two_places(static_cast<unsigned>(value), to);
  } else if (value >= -9 && value < 0) {
    to[0] = '-';
    to[1] = static_cast<char>('0' - value);
  } else {
    to[0] = '*';
    to[1] = '*';
  }
}

}  // namespace

void line_key_make(const char* key_text, LineKey* key) {
  std::size_t length = std::strlen(key_text);
  for (std::size_t i = 0; i < kLongTextBytes; ++i)
    key->marked[i] = static_cast<std::uint8_t>(key_text[i % length]) | 0x80;
}

char* record_line_stamp(const unsigned char* record, char* to) {
  unsigned year = le_word_at(record + kYearOffset);
  two_places(year / 100, to);
  two_places(year % 100, to + 2);
  two_places(le_word_at(record + kMonthOffset), to + 4);
  two_places(le_word_at(record + kDayOffset), to + 6);
  to[8] = ' ';
  time_field(static_cast<std::int16_t>(le_word_at(record + kHourOffset)), to + 9);
  to[11] = ':';
  time_field(static_cast<std::int16_t>(le_word_at(record + kMinuteOffset)), to + 12);
  to[14] = ':';
  time_field(static_cast<std::int16_t>(le_word_at(record + kSecondOffset)), to + 15);
  to[17] = ' ';
  return to + kLineStampBytes;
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
