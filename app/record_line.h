// The line of one log record, made from the record's 331 bytes in memory:
// the date by "YYYYMMDD", the time as three two-place fields filled with
// '0', the short text, and the two scrambled texts restored, CR LF at the
// end. The bytes are those the decimal fields, the date picture and the
// scrambler give for the same fields, at every edge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/log_record.h"
#include "format/decimal.h"
#include "format/le_word.h"

namespace ravelog {

// The longest line: 337 characters and CR LF. A line is built with whole
// 16-byte stores, none of which reaches past this.
inline constexpr std::size_t kMaxLineBytes = 339;

// The key of the scrambled texts as the restoring sees it: each key byte
// with bit 7 set, repeated over the length of the longest text.
struct LineKey {
  alignas(16) std::uint8_t marked[kLongTextBytes];
};

// Fills key from a key text that is not empty (the scan's `scramble_key`).
void line_key_make(const char* key_text, LineKey* key);

// Writes the line of record (kRecordBytes bytes) into destination, which
// holds kMaxLineBytes bytes; returns the line's length,
// CR LF included. The version is not looked at. Cannot fail.
std::size_t record_line(const unsigned char* record, const LineKey& key, char* destination);

// The bytes the line opens with: the date, a blank, the time and a blank.
inline constexpr std::size_t kLineStampBytes = 18;

namespace line_stamp_detail {

// The date's two-place rule: the low byte of the value, so 100 and up run
// past '9'.
inline void two_places(unsigned value, char* to) { decimal_pair(value & 0xFF, to); }

// A time field: two places filled with '0'; a minus and one digit for -9 to
// -1; asterisks for anything wider.
inline void time_field(std::int16_t value, char* to) {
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

}  // namespace line_stamp_detail

// Writes the line's first kLineStampBytes bytes for record at to; returns
// their end. Every one of them is below 80h, whatever the numbers hold.
// Cannot fail. Inline: both text forms' builders open with it.
inline char* record_line_stamp(const unsigned char* record, char* to) {
  using namespace line_stamp_detail;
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

}  // namespace ravelog
