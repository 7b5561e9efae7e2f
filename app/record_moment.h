// The moment a record's numbers make, as the JSON and CSV lines show it:
// whether they make a real one by the calendar and the clock, and its text;
// and the key a moment is compared by (a record's with a window's ends).
// No state; inline, as every line of those forms asks for both.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/log_record.h"
#include "format/decimal.h"

namespace ravelog {

// The days of each month outside a leap year.
inline constexpr unsigned char kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A leap year by the Gregorian rule.
inline bool is_leap_year(unsigned year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The days of month (1 to 12) in year.
inline unsigned month_days(unsigned year, unsigned month) {
  return month == 2 && is_leap_year(year) ? 29 : kMonthDays[month - 1];
}

// A moment's six parts, as the calendar and the clock count them.
struct MomentParts {
  int year;  // 0 to 9999
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

// The moment's key: its parts as the digits YYYYMMDDhhmmss of one number,
// so that keys order as their moments do.
constexpr std::int64_t moment_key(const MomentParts& m) {
  return ((((std::int64_t{m.year} * 100 + m.month) * 100 + m.day) * 100 + m.hour) * 100 +
          m.minute) * 100 + m.second;
}

// The parts of a key that moment_key made.
constexpr MomentParts moment_parts(std::int64_t key) {
  auto part = [key](std::int64_t unit, std::int64_t range) {
    return static_cast<int>(key / unit % range);
  };
  return {static_cast<int>(key / 10000000000), part(100000000, 100), part(1000000, 100),
          part(10000, 100), part(100, 100), part(1, 100)};
}

// The key of the last moment there is, 9999-12-31T23:59:59.
inline constexpr std::int64_t kLastMomentKey = moment_key({9999, 12, 31, 23, 59, 59});

// True when the numbers make a moment: year 0 to 9999, month 1 to 12, a day
// that month has in that year by the Gregorian rule, hour 0 to 23, minute and
// second 0 to 59.
inline bool record_is_moment(const RecordNumbers& n) {
  const unsigned month = n.month - 1u;
  if (n.year > 9999 || month >= 12) return false;
  // Unsigned, a day, hour, minute or second below its first value is above
  // its last one.
  if (n.day - 1u >= kMonthDays[month]) {
    if (!(month == 1 && n.day == 29 && is_leap_year(n.year))) return false;
  }
  return (static_cast<std::uint16_t>(n.hour) < 24) & (static_cast<std::uint16_t>(n.minute) < 60) &
         (static_cast<std::uint16_t>(n.second) < 60);
}

// The parts of the moment the numbers make, for numbers that make one.
inline MomentParts record_moment_parts(const RecordNumbers& n) {
  return {n.year, n.month, n.day, n.hour, n.minute, n.second};
}

// The moment as "YYYY-MM-DDTHH:MM:SS", 19 bytes at to (no NUL), for numbers
// that make one; returns the end.
inline char* record_moment(const RecordNumbers& n, char* to) {
  std::memcpy(to, "0000-00-00T00:00:00", 19);  // the separators, the digits over them
  if (n.year >= 1000) {
    std::memcpy(to, kSmallDecimals[n.year].digits, 4);
  } else {
    decimal_pair(n.year / 100u, to);
    decimal_pair(n.year % 100u, to + 2);
  }
  decimal_pair(n.month, to + 5);
  decimal_pair(n.day, to + 8);
  decimal_pair(static_cast<unsigned>(n.hour), to + 11);
  decimal_pair(static_cast<unsigned>(n.minute), to + 14);
  decimal_pair(static_cast<unsigned>(n.second), to + 17);
  return to + 19;
}

}  // namespace ravelog
