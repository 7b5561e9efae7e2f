/*
 * Unpacks a record's seven 16-bit numbers, decides whether they form a real date and time, and
 * writes that moment or a 64-bit integer as ASCII digits. The check comes before the formatting:
 * record_moment looks its digits up in a table of pairs without testing ranges, so it needs
 * numbers that record_is_moment accepted. The public writers return the end of what they wrote,
 * which lets a caller chain them into one buffer.
 */
#include "app/record_fields.h"

#include "app/log_record.h"
#include "files/le_word.h"

namespace ravelog {
namespace {

bool leap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Needs month 1 to 12, since month - 1 indexes the table; record_is_moment tests the month before
// it calls this. February 1900 gives 28, February 2000 gives 29.
unsigned days_in(unsigned month, unsigned year) {
  static constexpr unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// The two digits of a value under 100.
void put_pair(unsigned value, char* to) {
  to[0] = kDigitPairs[value][0];
  to[1] = kDigitPairs[value][1];
}

// Exactly four digits of a value under 10000.
void put_four(unsigned value, char* to) {
  put_pair(value / 100, to);
  put_pair(value % 100, to + 2);
}

// The digits of a value that fits 32 bits, in groups of four from the
// top: the record's numbers and offsets under 4 GiB, nearly all there are.
char* small_decimal(std::uint32_t value, char* to) {
  if (value < 10000) return record_decimal_small(value, to);
  if (value < 100000000) {
    to = record_decimal_small(value / 10000, to);
    put_four(value % 10000, to);
    return to + 4;
  }
  // 4294967295 splits into 42, 9496 and 7295; only the leading group drops its zeros, as the later
  // ones must keep their places.
  to = record_decimal_small(value / 100000000, to);
  std::uint32_t rest = value % 100000000;
  put_four(rest / 10000, to);
  put_four(rest % 10000, to + 4);
  return to + 8;
}

}  // namespace

RecordNumbers record_numbers(const unsigned char* record) {
  // The casts give the signed fields their sign back: a stored FFFFh becomes -1.
  return {static_cast<std::int16_t>(le_word_at(record + kVersionOffset)),
          le_word_at(record + kYearOffset),
          le_word_at(record + kMonthOffset),
          le_word_at(record + kDayOffset),
          static_cast<std::int16_t>(le_word_at(record + kHourOffset)),
          static_cast<std::int16_t>(le_word_at(record + kMinuteOffset)),
          static_cast<std::int16_t>(le_word_at(record + kSecondOffset))};
}

bool record_is_moment(const RecordNumbers& n) {
  return n.year <= 9999 && n.month >= 1 && n.month <= 12 && n.day >= 1 &&
         n.day <= days_in(n.month, n.year) && n.hour >= 0 && n.hour <= 23 && n.minute >= 0 &&
         n.minute <= 59 && n.second >= 0 && n.second <= 59;
}

char* record_moment(const RecordNumbers& n, char* to) {
  put_pair(n.year / 100u, to);
  put_pair(n.year % 100u, to + 2);
  to[4] = '-';
  put_pair(n.month, to + 5);
  to[7] = '-';
  put_pair(n.day, to + 8);
  to[10] = 'T';
  put_pair(static_cast<unsigned>(n.hour), to + 11);
  to[13] = ':';
  put_pair(static_cast<unsigned>(n.minute), to + 14);
  to[16] = ':';
  put_pair(static_cast<unsigned>(n.second), to + 17);
  return to + 19;
}

char* record_decimal_any(std::int64_t value, char* to) {
  // The magnitude as unsigned, so the most negative value has one too.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *to++ = '-';
    magnitude = ~magnitude + 1;
  }
  if (magnitude <= 0xFFFFFFFFu) return small_decimal(static_cast<std::uint32_t>(magnitude), to);
  std::size_t digits = 1;
  // The digits are counted first because division yields the lowest one first, so they are filled
  // in backwards from the end.
  for (std::uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
  char* end = to + digits;
  for (char* d = end; d != to; magnitude /= 10) *--d = static_cast<char>('0' + magnitude % 10);
  return end;
}

}  // namespace ravelog
