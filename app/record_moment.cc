/*
 * Decides whether a record's numbers make a real date and time, and writes those that do as 19
 * characters of text. The writer checks nothing itself, so the check must have passed first.
 */
#include "app/record_moment.h"

#include "format/decimal.h"

namespace ravelog {
namespace {

bool leap(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned days_in(unsigned month, unsigned year) {
  static constexpr unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool record_is_moment(const RecordNumbers& n) {
  // The month is tested before days_in is called, because days_in indexes its table with month -
  // 1; a month of 0 or 13 ends the chain first.
  return n.year <= 9999 && n.month >= 1 && n.month <= 12 && n.day >= 1 &&
         n.day <= days_in(n.month, n.year) && n.hour >= 0 && n.hour <= 23 && n.minute >= 0 &&
         n.minute <= 59 && n.second >= 0 && n.second <= 59;
}

char* record_moment(const RecordNumbers& n, char* to) {
  decimal_pair(n.year / 100u, to);
  decimal_pair(n.year % 100u, to + 2);
  to[4] = '-';
  decimal_pair(n.month, to + 5);
  to[7] = '-';
  decimal_pair(n.day, to + 8);
  to[10] = 'T';
  decimal_pair(static_cast<unsigned>(n.hour), to + 11);
  to[13] = ':';
  decimal_pair(static_cast<unsigned>(n.minute), to + 14);
  to[16] = ':';
  decimal_pair(static_cast<unsigned>(n.second), to + 17);
  return to + 19;
}

}  // namespace ravelog
