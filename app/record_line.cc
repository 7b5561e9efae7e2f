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

std::size_t record_line(const unsigned char* record, const LineKey& key, char* destination) {
  char* out = destination;
  // The blank and colons of "YYYYMMDD hh:mm:ss " in one store, the digits
  // over them.
  std::memcpy(out + 2, "000000 00:00:00 ", 16);
  // A year from 1000 to 9999 is its own four digits; the two-place rule
  // shows only the others differently.
  const unsigned year = le_word_at(record + kYearOffset);
  if (year - 1000 < 9000) {
    std::memcpy(out, kSmallDecimals[year].digits, 4);
  } else {
    two_places(year / 100, out);
    two_places(year % 100, out + 2);
  }
  two_places(record[kMonthOffset], out + 4);
  two_places(record[kDayOffset], out + 6);
  const unsigned hour = le_word_at(record + kHourOffset);
  const unsigned minute = le_word_at(record + kMinuteOffset);
  const unsigned second = le_word_at(record + kSecondOffset);
  // Each is under 100 when their bits together are, as a clock's always
  // are (under 64).
  if ((hour | minute | second) < 100) {
    decimal_pair(hour, out + 9);
    decimal_pair(minute, out + 12);
    decimal_pair(second, out + 15);
  } else {
    time_field(static_cast<std::int16_t>(hour), out + 9);
    time_field(static_cast<std::int16_t>(minute), out + 12);
    time_field(static_cast<std::int16_t>(second), out + 15);
  }
  out = text_walk<kLineText>(out + 18, record + kShortTextOffset, kShortTextBytes, nullptr, nullptr);
  *out++ = ' ';
  out = text_walk<kLineText>(out, record + kMediumTextOffset, kMediumTextBytes, key.marked, nullptr);
  *out++ = ' ';
  out = text_walk<kLineText>(out, record + kLongTextOffset, kLongTextBytes, key.marked, nullptr);
  std::memcpy(out, "\r\n", 2);
  return static_cast<std::size_t>(out + 2 - destination);
}

}  // namespace ravelog
