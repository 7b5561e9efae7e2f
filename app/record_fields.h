// The fields of a record as the JSON and CSV lines show them one by one: the
// seven numbers as the record stores them, the moment they make when they
// make a real one, and the decimal digits of a number. No state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/digit_pairs.h"

namespace ravelog {

struct RecordNumbers {
  std::int16_t version;
  std::uint16_t year;
  std::uint16_t month;
  std::uint16_t day;
  std::int16_t hour;
  std::int16_t minute;
  std::int16_t second;
};

// The numbers of record (kRecordBytes bytes), little-endian as stored.
RecordNumbers record_numbers(const unsigned char* record);

// True when the numbers make a moment: year 0 to 9999, month 1 to 12, a day
// that month has in that year by the Gregorian rule, hour 0 to 23, minute and
// second 0 to 59.
bool record_is_moment(const RecordNumbers& n);

// The moment as "YYYY-MM-DDTHH:MM:SS", 19 bytes at to (no NUL), for numbers
// that make one; returns the end.
char* record_moment(const RecordNumbers& n, char* to);

// The longest decimal record_decimal writes: a minus and 19 digits.
inline constexpr std::size_t kMaxDecimalBytes = 20;

// The decimal of value, a minus first when it is negative, at to (no NUL);
// returns the end.
char* record_decimal_any(std::int64_t value, char* to);

// The digits of a value under 10000, no leading zeros, at to; returns the
// end. Nearly all of a record's numbers are such values.
inline char* record_decimal_small(unsigned v, char* to) {
  if (v < 10) {
    *to = static_cast<char>('0' + v);
    return to + 1;
  }
  if (v >= 100) {
    unsigned high = v / 100;
    v %= 100;
    if (high < 10) {
      *to++ = static_cast<char>('0' + high);
    } else {
      to[0] = kDigitPairs[high][0];
      to[1] = kDigitPairs[high][1];
      to += 2;
    }
  }
  to[0] = kDigitPairs[v][0];
  to[1] = kDigitPairs[v][1];
  return to + 2;
}

// The decimal of value, the values under 10000 written in place.
inline char* record_decimal(std::int64_t value, char* to) {
  if (value < 0 || value >= 10000) return record_decimal_any(value, to);
  return record_decimal_small(static_cast<unsigned>(value), to);
}

}  // namespace ravelog
