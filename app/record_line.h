// The line of one log record, made from the record's 331 bytes in memory:
// the date by "YYYYMMDD", the time as three two-place fields filled with
// '0', the short text, and the two scrambled texts restored, CR LF at the
// end. The bytes are those the decimal fields, the date picture and the
// scrambler give for the same fields, at every edge. No state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/log_record.h"
#include "format/decimal.h"
#include "format/le_word.h"
#include "format/text_walk.h"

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

namespace record_line_detail {

// The texts of the line: every byte stands for itself, nothing is quoted.
inline constexpr TextClasses kLineText = {};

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

}  // namespace record_line_detail

// The bytes the line opens with: the date, a blank, the time and a blank.
inline constexpr std::size_t kLineStampBytes = 18;

// Writes the line's first kLineStampBytes bytes for record at to; returns
// their end. Every one of them is below 80h, whatever the numbers hold.
// Cannot fail. Inline: both text forms' builders open with it, on every
// record.
inline char* record_line_stamp(const unsigned char* record, char* to) {
  using namespace record_line_detail;
  // The blank and colons of "YYYYMMDD hh:mm:ss " in one store, the digits
  // over them.
  std::memcpy(to + 2, "000000 00:00:00 ", 16);
  const unsigned year = le_word_at(record + kYearOffset);
  // A year from 1000 to 9999 is its own four digits; the others show the
  // two-place rule's.
  if (year - 1000 < 9000) {
    std::memcpy(to, kSmallDecimals[year].digits, 4);
  } else {
    two_places(year / 100, to);
    two_places(year % 100, to + 2);
  }
  // The two-place rule takes a month's or a day's low byte.
  decimal_pair(record[kMonthOffset], to + 4);
  decimal_pair(record[kDayOffset], to + 6);
  const unsigned hour = le_word_at(record + kHourOffset);
  const unsigned minute = le_word_at(record + kMinuteOffset);
  const unsigned second = le_word_at(record + kSecondOffset);
  // Each is under 100 when their bits together are, as a clock's (all
  // under 64) always are.
  if ((hour | minute | second) < 100) {
    decimal_pair(hour, to + 9);
    decimal_pair(minute, to + 12);
    decimal_pair(second, to + 15);
  } else {
    time_field(static_cast<std::int16_t>(hour), to + 9);
    time_field(static_cast<std::int16_t>(minute), to + 12);
    time_field(static_cast<std::int16_t>(second), to + 15);
  }
  return to + kLineStampBytes;
}

// Writes the line of record (kRecordBytes bytes) into destination, which
// holds kMaxLineBytes bytes; returns the line's length, CR LF included. The
// version is not looked at. Cannot fail. Inline, one walk over the record
// from its first field to its last: the scan makes a line of every record,
// and where it asks for one the walk runs in place, with no call.
inline std::size_t record_line(const unsigned char* record, const LineKey& key, char* destination) {
  using namespace record_line_detail;
  char* out = record_line_stamp(record, destination);
  out = text_walk<kLineText>(out, record + kShortTextOffset, kShortTextBytes, nullptr, nullptr);
  *out++ = ' ';
  out = text_walk<kLineText>(out, record + kMediumTextOffset, kMediumTextBytes, key.marked, nullptr);
  *out++ = ' ';
  out = text_walk<kLineText>(out, record + kLongTextOffset, kLongTextBytes, key.marked, nullptr);
  std::memcpy(out, "\r\n", 2);
  return static_cast<std::size_t>(out + 2 - destination);
}

}  // namespace ravelog
