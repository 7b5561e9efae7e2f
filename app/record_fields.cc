#include "app/record_fields.h"

#include <cstring>

#include "app/log_record.h"

namespace ravelog {
namespace {

std::uint16_t word_at(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

bool leap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned days_in(unsigned month, unsigned year) {
  static constexpr unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

void two_digits(unsigned value, char* to) {
  to[0] = static_cast<char>('0' + value / 10);
  to[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

RecordNumbers record_numbers(const unsigned char* record) {
  return {static_cast<std::int16_t>(word_at(record + kVersionOffset)),
          word_at(record + kYearOffset),
          word_at(record + kMonthOffset),
          word_at(record + kDayOffset),
          static_cast<std::int16_t>(word_at(record + kHourOffset)),
          static_cast<std::int16_t>(word_at(record + kMinuteOffset)),
          static_cast<std::int16_t>(word_at(record + kSecondOffset))};
}

bool record_is_moment(const RecordNumbers& n) {
  return n.year <= 9999 && n.month >= 1 && n.month <= 12 && n.day >= 1 &&
         n.day <= days_in(n.month, n.year) && n.hour >= 0 && n.hour <= 23 && n.minute >= 0 &&
         n.minute <= 59 && n.second >= 0 && n.second <= 59;
}

char* record_moment(const RecordNumbers& n, char* to) {
  two_digits(n.year / 100u, to);
  two_digits(n.year % 100u, to + 2);
  to[4] = '-';
  two_digits(n.month, to + 5);
  to[7] = '-';
  two_digits(n.day, to + 8);
  to[10] = 'T';
  two_digits(static_cast<unsigned>(n.hour), to + 11);
  to[13] = ':';
  two_digits(static_cast<unsigned>(n.minute), to + 14);
  to[16] = ':';
  two_digits(static_cast<unsigned>(n.second), to + 17);
  return to + 19;
}

char* record_decimal(std::int64_t value, char* to) {
  // The magnitude as unsigned, so the most negative value has one too.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *to++ = '-';
    magnitude = ~magnitude + 1;
  }
  char digits[kMaxDecimalBytes];
  char* d = digits + sizeof digits;
  do {
    *--d = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  auto count = static_cast<std::size_t>(digits + sizeof digits - d);
  std::memcpy(to, d, count);
  return to + count;
}

}  // namespace ravelog
